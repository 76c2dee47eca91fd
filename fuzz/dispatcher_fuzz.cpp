// Drives a plug-in instance with random sequences of host calls: dispatcher
// opcodes with random arguments and buffers, parameter calls, blocks of any
// length, closing and re-creating, program changes from inside the host's
// callback. Nothing may crash, leak, nest without end or write out of
// bounds (run with AddressSanitizer and UndefinedBehaviorSanitizer).
#include <cstdint>
#include <cstring>
#include <vector>

#include "AudioEffect.h"
#include "KivAmbiDecEdit.h"

namespace {

class Reader {
public:
    Reader(const uint8_t* d, std::size_t n) : data(d), size(n) {}
    bool empty() const { return pos >= size; }
    uint8_t u8() { return pos < size ? data[pos++] : 0; }
    template <typename T>
    T get()
    {
        T v{};
        uint8_t bytes[sizeof(T)] = {};
        for (auto& b : bytes)
            b = u8();
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }

private:
    const uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

// The input being read, for a host that answers the plug-in's requests to
// read again by changing the program (as the input says), from inside the
// callback. The plug-in never nests such a request inside the answer to
// another.
Reader* answers = nullptr;
int answerDepth = 0;

intptr_t host(AEffect* e, int32_t opcode, int32_t, intptr_t, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterUpdateDisplay && e && answers && !answers->empty()) {
        if (++answerDepth > 1)
            __builtin_trap();
        const uint8_t answer = answers->u8();
        if (answer % 2)
            e->dispatcher(e, effSetProgram, 0, answer / 2 % 4, nullptr, 0.0f);
        --answerDepth;
        return 1;
    }
    return 0;
}

constexpr int kMaxFrames = 3000;

struct Audio {
    Audio() : in(5, std::vector<float>(kMaxFrames, 0.25f)), out(8, std::vector<float>(kMaxFrames))
    {
        for (auto& c : in) inPtrs.push_back(c.data());
        for (auto& c : out) outPtrs.push_back(c.data());
    }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Reader r(data, size);
    answers = &r;
    static Audio audio;
    AEffect* e = createEffectInstance(host)->getAeffect();
    char text[512];
    // The records that the pin and parameter-properties opcodes fill.
    union {
        VstPinProperties pin;
        VstParameterProperties parameter;
    } record;
    void* slot[32] = {};  // a pointer slot, with room for any record

    while (!r.empty()) {
        const uint8_t what = r.u8();
        switch (what % 8) {
        case 0:
        case 1:
        case 2:
        case 3: {
            auto opcode = static_cast<int32_t>(r.u8() % 80);
            const auto index = static_cast<int32_t>(static_cast<int8_t>(r.u8()));
            const auto value = static_cast<intptr_t>(r.get<int32_t>());
            const float opt = r.get<float>();
            if (opcode == effClose || opcode == effEditOpen)
                opcode = effGetVstVersion;  // closing has its own case; no window to open here
            void* ptr = nullptr;
            switch (r.u8() % 4) {
            case 0: break;
            case 1:
                for (char& c : text)
                    c = static_cast<char>(r.u8());
                text[sizeof text - 1] = '\0';
                ptr = text;
                break;
            case 2:
                std::memset(&record, r.u8(), sizeof record);
                ptr = &record;
                break;
            default: ptr = slot; break;
            }
            e->dispatcher(e, opcode, index, value, ptr, opt);
            break;
        }
        case 4: e->setParameter(e, static_cast<int8_t>(r.u8()), r.get<float>()); break;
        case 5: (void)e->getParameter(e, static_cast<int8_t>(r.u8())); break;
        case 6: {
            const int frames = static_cast<int>(r.get<uint16_t>() % kMaxFrames);
            for (auto& c : audio.in)
                for (int t = 0; t < 8 && t < frames; ++t)
                    c[static_cast<std::size_t>(t)] = r.get<float>();
            e->processReplacing(e, audio.inPtrs.data(), audio.outPtrs.data(), frames);
            break;
        }
        default:
            e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
            e = createEffectInstance(host)->getAeffect();
            break;
        }
    }
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    answers = nullptr;
    return 0;
}
