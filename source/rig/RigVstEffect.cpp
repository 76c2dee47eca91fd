/*
 * Stands between a VST 2.4 host and the rig processor. Parameters are kept as physical values in
 * atomics and become 0 to 1 where the host, the editor or a chunk meets them; setParameter passes
 * those with an apply function straight to the processor and turns the others into a program load
 * or a tracking change. Requests made on the audio thread wait in pending atomics, which catchUp
 * empties at a later dispatcher call. The loading mutex guards decoder loads, the origin and the
 * tracking switch, so a function that takes it must not be called with it held.
 */
#include "RigVstEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "RigEditor.h"
#include "RigIdentity.h"
#include "RigVstEditorModel.h"
#include "RigVstChunk.h"
#include "VstText.h"
#include "decode/RigPlayer.h"
#include "files/DecoderText.h"
#include "files/LayoutJson.h"

namespace vstrig {

using productrig::RigParameterInfo;
using vsttext::copyText;

namespace {

bool isParameter(int32_t index) { return index >= 0 && index < productrig::kNumRigParams; }

const RigParameterInfo& info(int32_t index) { return productrig::rigParameter(index); }

float normalised(const RigParameterInfo& p, float physical)
{
    // A range without width gives 0 instead of a division by zero.
    return p.max > p.min ? (physical - p.min) / (p.max - p.min) : 0.0f;
}

float physicalOf(const RigParameterInfo& p, float normal)
{
    // The inverse of normalised, with the input held to 0 to 1 first: in a range of 20 to 200, 0.5
    // becomes 110, and normalised turns 110 back into 0.5.
    return p.min + std::clamp(normal, 0.0f, 1.0f) * (p.max - p.min);
}

// The name hosts show for a program that loads nothing.
constexpr const char* kNoPrograms = "No decoder installed";

}  // namespace

RigVstEffect::RigVstEffect(audioMasterCallback master)
    : RigVstEffect(master, productrig::installedPrograms())
{
}

// The base class needs the number of programs before any member exists, so the list comes in as an
// argument, is counted, and is then moved into programs. With nothing installed one program is
// still declared; it has a name to show and no file to load.
RigVstEffect::RigVstEffect(audioMasterCallback master,
                           std::vector<productrig::RigProgram> installed)
    : AudioEffectX(master, std::max<int32_t>(1, static_cast<int32_t>(installed.size())),
                   productrig::kNumRigParams),
      programs(std::move(installed)),
      processor(std::make_unique<kivrig::RigPlayer>(sampleRate, blockSize))
{
    setUniqueID(productrig::kUniqueId);
    setNumInputs(productrig::kNumInputs);
    setNumOutputs(productrig::kNumOutputs);
    canProcessReplacing(true);
    programsAreChunks(true);
    // The defaults have to be stored before applyAll, which reads them from here to set up the
    // processor.
    for (const RigParameterInfo& p : productrig::rigParameters())
        values[p.index].store(p.defaultValue, std::memory_order_relaxed);
    applyAll();
    tracking = std::make_unique<kivrig::HeadTrackingSwitch>(processor->rotation());
    editorModel = std::make_unique<RigVstEditorModel>(*this);
    setEditor(new RigEditor(*editorModel, this));
}

RigVstEffect::~RigVstEffect()
{
    delete editor;  // before the model it shows
    // The base class is destroyed after this body and must not find a pointer to the deleted
    // editor.
    setEditor(nullptr);
    tracking.reset();  // before the processor it turns
}

void RigVstEffect::setMutes(uint64_t mask)
{
    // The mask is kept here as well as in the processor, so that applyAll can give it to a new
    // processor and getChunk can save it.
    muteMask.store(mask);
    processor->setMute(mask);
    loads.fetch_add(1, std::memory_order_acq_rel);
}

void RigVstEffect::setSolos(uint64_t mask)
{
    soloMask.store(mask);
    processor->setSolo(mask);
    loads.fetch_add(1, std::memory_order_acq_rel);
}

void RigVstEffect::setNoises(uint64_t mask)
{
    noiseMask.store(mask);
    processor->setNoise(mask);
    loads.fetch_add(1, std::memory_order_acq_rel);
}

intptr_t RigVstEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt)
{
    // Waiting work is done before the host's call is answered, so the answer already reflects it.
    catchUp(opcode);
    const intptr_t answer = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    if (opcode == effEditOpen || opcode == effEditClose)
        showMeters(opcode == effEditOpen && answer != 0);
    return answer;
}

// The levels are measured only while the editor shows them.
void RigVstEffect::showMeters(bool shown)
{
    editorOpen.store(shown);
    processor->meters().wanted.store(shown, std::memory_order_relaxed);
}

void RigVstEffect::catchUp(int32_t opcode)
{
    // The effect is about to go away, so no file is read and no receiver started for it.
    if (opcode == effClose)
        return;
    // The two idle calls go on without asking onAudioThread; any other call that comes on the
    // audio thread leaves the work waiting.
    if (opcode != effEditIdle && opcode != effIdle && onAudioThread())
        return;
    // The exchange takes the request and clears it in one step, so it is served once. Of several
    // programs asked for in the meantime only the last is loaded.
    const int32_t program = pendingProgram.exchange(-1);
    if (program >= 0)
        setProgram(program);
    if (pendingTracking.exchange(false))
        applyTracking();
    if (processor->needsCollect()) {
        // Collecting shares the lock with loading, so the two never work on the processor at once.
        const std::lock_guard<std::mutex> hold(loading);
        processor->collect();
    }
    if (latencyChanged.exchange(false)) {
        setInitialDelay(reportedLatency.load(std::memory_order_relaxed));
        ioChanged();
    }
}

void RigVstEffect::applyTracking()
{
    // Both values are stored as physical ones: the switch is on from 1 upwards, and the port loses
    // any fraction.
    const bool on = values[productrig::kParamTracking].load() >= 1.0f;
    const int port = static_cast<int>(values[productrig::kParamTrackingPort].load());
    const std::lock_guard<std::mutex> hold(loading);
    const std::string why = tracking->set(on, port);
    // The editor's refusal line says why tracking failed until it works or
    // a decoder is refused or loaded.
    if (why.empty() && processor->lastError() != trackingRefusal)
        return;
    if (!why.empty())
        std::fprintf(stderr, "%s: %s\n", productrig::kProductName, why.c_str());
    // With an empty why this line is reached only while the error shown is still the one tracking
    // left, so a decoder's reason is not wiped when tracking works.
    processor->refuse(why);
    trackingRefusal = why;
    loads.fetch_add(1, std::memory_order_acq_rel);  // the editor shows it
}

void RigVstEffect::applyAll()
{
    // Parameters without an apply function are passed over here; the decoder and the tracking
    // settings take effect through setProgram and applyTracking.
    for (const RigParameterInfo& p : productrig::rigParameters())
        if (p.apply)
            p.apply(*processor, values[p.index].load(std::memory_order_relaxed));
    processor->setMute(muteMask.load());
    processor->setSolo(soloMask.load());
    processor->setNoise(noiseMask.load());
    processor->meters().wanted.store(editorOpen.load(), std::memory_order_relaxed);
}

// The stream settings are fixed while the host is suspended: a processor for
// other ones is built here, with the decoder that played before.
void RigVstEffect::resume()
{
    const std::lock_guard<std::mutex> hold(loading);
    if (processor->sampleRate() == static_cast<double>(sampleRate) &&
        processor->maxBlock() == blockSize)
        return;
    // The new processor is given its decoder before it replaces the old one, whose content() is
    // the source of the text.
    auto next = std::make_unique<kivrig::RigPlayer>(sampleRate, std::clamp(blockSize, 1, 8192));
    if (processor->hasDecoder())
        kivrig::loadDecoderText(*next, processor->content(), origin);
    // The receiver follows the processor: stopped with the old one, started
    // again on the new one's rotation below.
    tracking = std::make_unique<kivrig::HeadTrackingSwitch>(next->rotation());
    // The old processor is freed here, after the switch that worked on its rotation. Moving the
    // pointer leaves the new processor where it is, so the new switch's rotation stays valid.
    processor = std::move(next);
    loads.fetch_add(1, std::memory_order_acq_rel);  // the editor reads the new processor
    applyAll();
    // Left for catchUp because applyTracking locks loading, which is held here, and a std::mutex
    // can't be locked twice by one thread.
    pendingTracking.store(true);
}

void RigVstEffect::processReplacing(float** inputs, float** outputs, int32_t sampleFrames)
{
    if (!inputs || !outputs || sampleFrames <= 0)
        return;
    processor->process(inputs, outputs, sampleFrames);
    const int latency = processor->latency();
    if (latency != reportedLatency.load(std::memory_order_relaxed)) {
        // The number is stored before the flag is released, so catchUp, once it sees the flag,
        // reads this latency or a newer one. The host is not called from here.
        reportedLatency.store(latency, std::memory_order_relaxed);
        latencyChanged.store(true, std::memory_order_release);
    }
}

std::string RigVstEffect::loadText(const std::string& text, const std::string& from)
{
    const std::lock_guard<std::mutex> hold(loading);
    const std::string why = kivrig::loadDecoderText(*processor, text, from);
    // Counted for a refusal too, since the editor shows the reason. origin changes only on success
    // and so keeps naming the decoder that plays.
    loads.fetch_add(1, std::memory_order_acq_rel);
    if (why.empty())
        origin = from;
    else
        std::fprintf(stderr, "%s: %s\n", productrig::kProductName, why.c_str());
    return why;
}

std::string RigVstEffect::loadFile(const std::string& path)
{
    std::string text;
    try {
        // The file is read without the lock, so a slow disk holds up no one waiting for it;
        // loadText takes the lock itself.
        text = kivrig::readTextFile(path);
    } catch (const std::exception& e) {
        const std::lock_guard<std::mutex> hold(loading);
        processor->refuse(e.what());
        loads.fetch_add(1, std::memory_order_acq_rel);
        std::fprintf(stderr, "%s: %s\n", productrig::kProductName, e.what());
        return e.what();
    }
    return loadText(text, path);
}

void RigVstEffect::setParameter(int32_t index, float value)
{
    if (!isParameter(index))
        return;
    const RigParameterInfo& p = info(index);
    float physical = physicalOf(p, value);
    if (!p.accept(physical))
        return;
    // The exchange also hands back the old value, by which the branches below tell a real change
    // from a repeated one.
    const float before = values[index].exchange(physical, std::memory_order_relaxed);
    if (editor)
        static_cast<RigEditor*>(editor)->setParameter(index, normalised(p, physical));
    if (p.apply) {
        p.apply(*processor, physical);
    } else if (index == productrig::kParamTracking || index == productrig::kParamTrackingPort) {
        // A host that repeats a value does not restart the receiver.
        if (physical == before)
            return;
        if (onAudioThread())
            pendingTracking.store(true);
        else
            applyTracking();
    } else if (physical != before && physical >= 1.0f &&
               physical <= static_cast<float>(programs.size())) {
        // The decoder parameter numbers the programs from 1.
        const auto program = static_cast<int32_t>(physical) - 1;
        // A decoder value of 3 asks for program 2, the third in the list. A value of 0 or one past
        // the list is stored but loads nothing.
        if (onAudioThread())
            pendingProgram.store(program);
        else
            setProgram(program);
    }
}

float RigVstEffect::getParameter(int32_t index)
{
    return isParameter(index) ? normalised(info(index), values[index].load()) : 0.0f;
}

void RigVstEffect::getParameterLabel(int32_t index, char* label)
{
    if (isParameter(index) && label)
        copyText(label, info(index).unit, vsttext::kParamLabelBytes);
}

void RigVstEffect::getParameterDisplay(int32_t index, char* text)
{
    if (!isParameter(index) || !text)
        return;
    const RigParameterInfo& p = info(index);
    const float v = values[index].load();
    if (p.isChoice()) {
        // The choice is counted from the range's minimum and held within the table: with a minimum
        // of 0 and 3 steps, 2 shows the third choice.
        const int at = std::clamp(static_cast<int>(v - p.min), 0, p.steps - 1);
        copyText(text, p.choices[at], vsttext::kChoiceDisplayBytes);
        return;
    }
    char shown[32];
    if (p.integer)
        std::snprintf(shown, sizeof shown, "%d", static_cast<int>(v));
    else
        std::snprintf(shown, sizeof shown, "%.1f", static_cast<double>(v));
    copyText(text, shown, vsttext::kParamDisplayBytes);
}

void RigVstEffect::getParameterName(int32_t index, char* text)
{
    if (isParameter(index) && text)
        copyText(text, info(index).name, vsttext::kParamNameBytes);
}

bool RigVstEffect::getParameterProperties(int32_t index, VstParameterProperties* properties)
{
    if (!isParameter(index) || !properties)
        return false;
    const RigParameterInfo& p = info(index);
    *properties = {};
    copyText(properties->label, p.name, sizeof properties->label);
    copyText(properties->shortLabel, p.symbol, sizeof properties->shortLabel);
    // Only integer parameters describe a range and a step; for others the flags stay 0 from the
    // clearing above, and the host gets just the labels.
    if (p.integer) {
        properties->flags = kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep;
        properties->minInteger = static_cast<int32_t>(p.min);
        properties->maxInteger = static_cast<int32_t>(p.max);
        properties->stepInteger = 1;
        properties->largeStepInteger = 1;
    }
    return true;
}

// The decoder is chosen, not automated: a file is read for each value.
bool RigVstEffect::canParameterBeAutomated(int32_t index)
{
    return isParameter(index) && info(index).apply != nullptr;
}

void RigVstEffect::setProgram(int32_t program)
{
    if (program < 0 || program >= numPrograms)
        return;
    if (onAudioThread()) {
        pendingProgram.store(program);
        return;
    }
    // This has to be worked out before the base class is told, since afterwards getProgram() would
    // give the new number and every program would look like a repeat.
    const bool again = program == getProgram() && processor->hasDecoder();
    AudioEffectX::setProgram(program);
    // The decoder parameter follows the program, one higher: program 2 is stored as 3.
    if (program < static_cast<int32_t>(programs.size()))
        values[productrig::kParamDecoder].store(static_cast<float>(program + 1));
    // A host that sets the program it saved after the chunk keeps the
    // decoder the chunk brought.
    if (!again && program < static_cast<int32_t>(programs.size()))
        loadFile(programs[static_cast<std::size_t>(program)].path);
}

// The program the session's decoder was picked by is the current one again,
// without reading its file: a host sets it (or the decoder parameter) after
// the chunk, and by now the number may name another file, or the file may
// have changed. The saved text is what plays.
void RigVstEffect::takeSessionProgram()
{
    const float picked = values[productrig::kParamDecoder].load();
    // The base class's setProgram is called by name, so the override that reads a file is
    // bypassed. With 5 programs a stored 3 makes program 2 current; 0 or 6 leaves the current one.
    if (picked >= 1.0f && picked <= static_cast<float>(programs.size()))
        AudioEffectX::setProgram(static_cast<int32_t>(picked) - 1);
}

void RigVstEffect::setProgramName(char*) {}  // the programs are the installed files' names

void RigVstEffect::getProgramName(char* name)
{
    getProgramNameIndexed(-1, getProgram(), name);
}

bool RigVstEffect::getProgramNameIndexed(int32_t, int32_t index, char* text)
{
    // numPrograms is 1 even when nothing is installed, so index 0 passes this test with an empty
    // list, and the name below must check for that before it indexes.
    if (index < 0 || index >= numPrograms || !text)
        return false;
    copyText(text,
             programs.empty() ? kNoPrograms : programs[static_cast<std::size_t>(index)].name.c_str(),
             vsttext::kProgramNameBytes);
    return true;
}

int32_t RigVstEffect::getChunk(void** data, bool)
{
    if (!data)
        return 0;
    RigChunk saved;
    // The values go out in the table's order, and setChunk finds them again by p.index, so
    // position and index have to agree.
    for (const RigParameterInfo& p : productrig::rigParameters())
        saved.values.push_back(normalised(p, values[p.index].load()));
    saved.mute = muteMask.load();
    saved.solo = soloMask.load();
    {
        const std::lock_guard<std::mutex> hold(loading);
        if (processor->hasDecoder()) {
            saved.origin = origin;
            saved.text = processor->content();
        }
    }
    // The host reads the bytes after this call returns, so they live in a member; the pointer
    // holds until the next getChunk replaces them.
    chunk = encodeChunk(saved);
    *data = chunk.data();
    return static_cast<int32_t>(chunk.size());
}

// A chunk that can't be used changes nothing: the decoder before it plays
// on, and the reason goes to the host's log (standard error).
int32_t RigVstEffect::setChunk(void* data, int32_t byteSize, bool)
{
    std::string why;
    // A size of 0 or less is decoded as an empty chunk, because a negative one cast to size_t
    // would become huge.
    const std::optional<RigChunk> got =
        byteSize > 0 ? decodeChunk(data, static_cast<std::size_t>(byteSize), &why)
                     : decodeChunk(nullptr, 0, &why);
    if (!got) {
        std::fprintf(stderr, "%s: %s\n", productrig::kProductName, why.c_str());
        const std::lock_guard<std::mutex> hold(loading);
        processor->refuse(why);
        loads.fetch_add(1, std::memory_order_acq_rel);
        return 0;
    }
    // The decoder is tried before any value or mask is touched, so a refused one leaves the whole
    // state as it was. loadText has reported the reason by then.
    if (!got->text.empty() &&
        !loadText(got->text, got->origin.empty() ? "the session's decoder" : got->origin).empty())
        return 0;
    // A chunk saved before a parameter existed (fewer values) leaves it at
    // its default: the chunk is the whole state.
    for (const RigParameterInfo& p : productrig::rigParameters()) {
        const auto i = static_cast<std::size_t>(p.index);
        // With 5 values in the chunk, the parameter at index 5 takes its default.
        float physical = i < got->values.size() ? physicalOf(p, got->values[i]) : p.defaultValue;
        if (p.accept(physical))
            values[i].store(physical);
    }
    // This reads the decoder parameter, so it has to follow the loop that stores it. A later
    // setProgram with the same number then counts as a repeat.
    takeSessionProgram();
    muteMask.store(got->mute);
    soloMask.store(got->solo);
    loads.fetch_add(1, std::memory_order_acq_rel);  // the editor shows them
    // Everything restored is in the members by now, and applyAll hands it to the processor
    // together with the noise mask, which the chunk does not carry.
    applyAll();
    if (onAudioThread())
        pendingTracking.store(true);
    else
        applyTracking();
    updateDisplayFromAnyThread();
    return 1;
}

bool RigVstEffect::getInputProperties(int32_t index, VstPinProperties* properties)
{
    if (index < 0 || index >= productrig::kNumInputs || !properties)
        return false;
    char label[16];
    // ACN, the ambisonic channel order, counts from 0, so the index is shown as it is.
    std::snprintf(label, sizeof label, "ACN %d", index);
    copyText(properties->label, label, vsttext::kPinLabelBytes);
    properties->flags = kVstPinIsActive;
    return true;
}

bool RigVstEffect::getOutputProperties(int32_t index, VstPinProperties* properties)
{
    if (index < 0 || index >= productrig::kNumOutputs || !properties)
        return false;
    char label[16];
    // Outputs are numbered from 1 for the user: index 0 is "Out 1", though its mask bit is bit 0.
    std::snprintf(label, sizeof label, "Out %d", index + 1);
    copyText(properties->label, label, vsttext::kPinLabelBytes);
    properties->flags = kVstPinIsActive;
    return true;
}

bool RigVstEffect::getEffectName(char* name)
{
    copyText(name, productrig::kProductName, vsttext::kEffectNameBytes);
    return true;
}

bool RigVstEffect::getVendorString(char* text)
{
    copyText(text, productrig::kVendor, vsttext::kVendorBytes);
    return true;
}

bool RigVstEffect::getProductString(char* text)
{
    copyText(text, productrig::kProductName, vsttext::kProductBytes);
    return true;
}

int32_t RigVstEffect::getPlugCategory() { return kPlugCategSpacializer; }

}  // namespace vstrig
