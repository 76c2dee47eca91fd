/*
 * Loads a VST 2.4 plug-in from a shared library, drives it through the dispatcher and function
 * pointers of its record, and answers what it asks in return. Calls from the plug-in arrive at one
 * static function, which finds the instance through the record's resvd1 field, or through a
 * thread-local pointer while the entry point still runs, and hands them on to be answered and, for
 * edits and notices, logged. The log has its own mutex because those calls may come on different
 * threads. The rate and block size kept here are the ones the plug-in hears when it asks.
 */
#include "VstHost.h"

#include <dlfcn.h>

#include <cstring>

namespace vsthost {

namespace {

using EntryPoint = AEffect* (*)(audioMasterCallback);

// The plug-in may call back before its record reaches us (during the entry
// point); such calls go to the instance being loaded on this thread.
thread_local Plugin* loadingPlugin = nullptr;

constexpr std::size_t kTextBuffer = 512;  // far more than any plug-in may write

// A text that fills the whole buffer has no terminator, so the search for one stops at size.
std::string terminated(const char* buffer, std::size_t size)
{
    return std::string(buffer, strnlen(buffer, size));
}

}  // namespace

Plugin::Plugin(void* library, std::string path, const HostOptions& options)
    : library_(library),
      path_(std::move(path)),
      version_(options.version),
      sampleRate_(options.sampleRate),
      blockSize_(options.blockSize),
      answersProcessLevel_(options.answersProcessLevel),
      touchLikeADaw_(options.touchLikeADaw),
      touchPlayback_(options.touchPlayback),
      answerNotice_(options.answerNotice)
{
}

// Until the Plugin exists, a failure closes the library by hand. From then on the Plugin owns the
// handle, so a later failure unloads the file through its destructor, which skips effClose because
// effect_ is still null.
std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string* error,
                                     const HostOptions& options)
{
    auto fail = [&](const std::string& why) -> std::unique_ptr<Plugin> {
        if (error)
            *error = why;
        return nullptr;
    };
    // RTLD_NOW makes an unresolved symbol fail here, with a reason to report, and not in the
    // middle of a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return fail("cannot load " + path + ": " + (why ? why : "unknown error"));
    }
    auto entry = reinterpret_cast<EntryPoint>(dlsym(library, "VSTPluginMain"));
    if (!entry)
        entry = reinterpret_cast<EntryPoint>(dlsym(library, "main"));
    if (!entry) {
        dlclose(library);
        return fail(path + " has no VST 2.4 entry point (VSTPluginMain or main)");
    }
    std::unique_ptr<Plugin> plugin(new Plugin(library, path, options));
    loadingPlugin = plugin.get();
    AEffect* effect = entry(&Plugin::callback);
    loadingPlugin = nullptr;
    if (!effect)
        return fail(path + ": the entry point returned no instance");
    if (effect->magic != kEffectMagic)
        return fail(path + ": the entry point returned a record without the VST magic");
    // From here on the record alone leads the callback to this instance, whichever thread the
    // plug-in calls from.
    effect->resvd1 = reinterpret_cast<intptr_t>(plugin.get());
    plugin->effect_ = effect;
    return plugin;
}

Plugin::~Plugin()
{
    // effClose runs code inside the library, so it must come before dlclose. Callbacks made while
    // closing still find the event log, as members are destroyed only after this body.
    if (effect_)
        effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
    if (library_)
        dlclose(library_);
}

intptr_t Plugin::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void Plugin::start(float sampleRate, int32_t blockSize)
{
    open();
    setSampleRate(sampleRate);
    setBlockSize(blockSize);
    mains(true);
}

void Plugin::setSampleRate(float rate)
{
    // Stored before the dispatch, so a plug-in that asks for the rate while it handles this opcode
    // hears the new one. setBlockSize keeps the same order.
    sampleRate_ = rate;
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

void Plugin::setBlockSize(int32_t frames)
{
    blockSize_ = frames;
    dispatch(effSetBlockSize, 0, frames);
}

void Plugin::setProgramName(const std::string& name)
{
    char buffer[kTextBuffer] = {};
    // A longer name is cut to kVstMaxProgNameLen - 1 characters, and the zeroed buffer supplies
    // the terminator.
    std::strncpy(buffer, name.c_str(), kVstMaxProgNameLen - 1);
    dispatch(effSetProgramName, 0, 0, buffer);
}

std::optional<std::string> Plugin::programNameIndexed(int32_t index, int32_t category)
{
    char buffer[kTextBuffer] = {};
    // A zero answer means there is no such name, which callers can tell from a name that is empty.
    if (!dispatch(effGetProgramNameIndexed, index, category, buffer))
        return std::nullopt;
    return terminated(buffer, sizeof buffer);
}

intptr_t Plugin::canDo(const std::string& what)
{
    // The dispatcher takes a pointer to non-const data, so the question travels in a writable
    // copy.
    std::vector<char> buffer(what.begin(), what.end());
    buffer.push_back('\0');
    return dispatch(effCanDo, 0, 0, buffer.data());
}

std::optional<VstParameterProperties> Plugin::parameterProperties(int32_t index)
{
    VstParameterProperties properties{};
    if (!dispatch(effGetParameterProperties, index, 0, &properties))
        return std::nullopt;
    return properties;
}

void Plugin::processReplacing(float** inputs, float** outputs, int32_t frames)
{
    audioThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    effect_->processReplacing(effect_, inputs, outputs, frames);
}

std::string Plugin::text(int32_t opcode, int32_t index)
{
    char buffer[kTextBuffer] = {};
    dispatch(opcode, index, 0, buffer);
    return terminated(buffer, sizeof buffer);
}

std::optional<std::string> Plugin::optionalText(int32_t opcode)
{
    char buffer[kTextBuffer] = {};
    if (!dispatch(opcode, 0, 0, buffer))
        return std::nullopt;
    return terminated(buffer, sizeof buffer);
}

std::optional<PinInfo> Plugin::pin(int32_t opcode, int32_t index)
{
    VstPinProperties properties{};
    if (!dispatch(opcode, index, 0, &properties))
        return std::nullopt;
    PinInfo info;
    info.label = terminated(properties.label, sizeof properties.label);
    info.flags = properties.flags;
    info.arrangementType = properties.arrangementType;
    info.shortLabel = terminated(properties.shortLabel, sizeof properties.shortLabel);
    return info;
}

std::vector<HostEvent> Plugin::events() const
{
    std::lock_guard<std::mutex> lock(eventsMutex_);
    return events_;
}

void Plugin::clearEvents()
{
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events_.clear();
}

void Plugin::record(HostEvent event)
{
    event.thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events_.push_back(event);
}

// Stamps its own copy for answerNotice_, since record() takes the event by value. The log's lock
// is free again by the time the host's answer runs, so that answer may cause further events or
// read them without a deadlock.
intptr_t Plugin::notice(HostEvent event)
{
    event.thread = std::this_thread::get_id();
    record(event);
    if (answerNotice_)
        answerNotice_(*this, event);
    return 1;
}

// Takes the highest byte first: 0x41424344 gives 0x41, 0x42, 0x43, 0x44, hence "ABCD". Bytes
// outside printable ASCII become '?', so the result always has four characters.
std::string Plugin::fourCC(int32_t id)
{
    const auto u = static_cast<uint32_t>(id);
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((u >> shift) & 0xff);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

intptr_t Plugin::callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                          void* ptr, float opt)
{
    Plugin* self = loadingPlugin;
    if (effect && effect->resvd1)
        self = reinterpret_cast<Plugin*>(effect->resvd1);
    // With no instance to ask, the version question still gets 2400, whatever HostOptions holds,
    // and the rest get 0.
    if (!self)
        return opcode == audioMasterVersion ? 2400 : 0;
    return self->answer(opcode, index, value, ptr, opt);
}

intptr_t Plugin::answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    auto write = [ptr](const char* s) {
        if (ptr)
            std::strncpy(static_cast<char*>(ptr), s, kVstMaxVendorStrLen - 1);
        return ptr ? 1 : 0;
    };
    switch (opcode) {
    case audioMasterVersion: return version_;
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit: return answerEdit(opcode, index, opt);
    case audioMasterIOChanged: return notice({HostEvent::IOChanged, 0, 0.0f});
    case audioMasterUpdateDisplay: return notice({HostEvent::UpdateDisplay, 0, 0.0f});
    case audioMasterSizeWindow:
        record({HostEvent::SizeWindow, index, static_cast<float>(value)});
        return 1;
    case audioMasterGetSampleRate: return static_cast<intptr_t>(sampleRate_);
    case audioMasterGetBlockSize: return blockSize_;
    case audioMasterGetCurrentProcessLevel:
        if (!answersProcessLevel_)
            return kVstProcessLevelUnknown;
        // Before the first processReplacing the stored id belongs to no thread, so every caller is
        // told user.
        return audioThread_.load(std::memory_order_relaxed) == std::this_thread::get_id()
                   ? kVstProcessLevelRealtime
                   : kVstProcessLevelUser;
    case audioMasterGetVendorString: return write("Quelmar");
    case audioMasterGetProductString: return write("vsthost");
    case audioMasterGetVendorVersion: return 1000;
    default: return 0;
    }
}

// The plug-in is called back from inside its own call, on its thread, as a
// DAW's touch path does.
intptr_t Plugin::answerEdit(int32_t opcode, int32_t index, float opt)
{
    // effect_ is null while the entry point runs, so an edit reported that early is logged but
    // does not reach the plug-in.
    const bool valid = effect_ && index >= 0 && index < effect_->numParams;
    switch (opcode) {
    case audioMasterAutomate:
        record({HostEvent::Automate, index, opt});
        if (touchLikeADaw_ && valid)
            setParameter(index, opt);
        break;
    case audioMasterBeginEdit:
        record({HostEvent::BeginEdit, index, 0.0f});
        // Calls back into the plug-in while it waits for this answer. With touchPlayback_ given,
        // that value is set and the parameter is not read.
        if (touchLikeADaw_ && valid)
            setParameter(index, touchPlayback_ ? *touchPlayback_ : getParameter(index));
        break;
    default:
        record({HostEvent::EndEdit, index, 0.0f});
        if (touchLikeADaw_ && valid)
            getParameter(index);
        break;
    }
    return touchLikeADaw_ ? 0 : 1;
}

}  // namespace vsthost
