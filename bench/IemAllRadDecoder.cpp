/*
 * Brings the plug-in up in a fixed order: load, start, set parameters, rewrite the state chunk,
 * ask for the calculation. The chunk is the plug-in's own, read back and edited in two places, so
 * the rest of its XML goes back as it was. That the calculation is done is learnt by probing: a
 * block of constant input must sound at as many outputs as the rig has real speakers. Failures
 * after loading leave a reason in *error and give null.
 */
#include "IemAllRadDecoder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace iempeer {

namespace {

// A free UDP port on the loopback address, as the system hands one out.
int freeLoopbackPort()
{
    // The zeroed sin_port makes bind choose a free port, and getsockname tells which. The socket
    // is closed again so that the plug-in can bind the number itself; any failure gives -1.
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// An OSC message without arguments: the address and the type tag ",",
// each padded with zeros to a multiple of four bytes.
bool sendOsc(int port, const std::string& address)
{
    std::string m = address;
    // An OSC string needs at least one zero behind it, so a length already divisible by four gets
    // four more. The 30 characters of the calculate message get two, making 32.
    m.append(4 - address.size() % 4, '\0');
    // The explicit length keeps the three zeros; a plain C string would end at the first.
    m += std::string(",\0\0\0", 4);
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool sent = sendto(s, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
                      static_cast<ssize_t>(m.size());
    close(s);
    return sent;
}

std::string loudspeakers(const kivrig::Layout& rig)
{
    std::string x = "<Loudspeakers>";
    int channel = 0;
    bool below = false;
    auto element = [&](double az, double el, bool imaginary, int ch, double gain) {
        x += "<Element Azimuth=\"" + std::to_string(az) + "\" Elevation=\"" + std::to_string(el) +
             "\" Radius=\"1.0\" Channel=\"" + std::to_string(ch) + "\" Imaginary=\"" + (imaginary ? "1" : "0") +
             "\" Gain=\"" + std::to_string(gain) + "\"/>";
    };
    for (const kivrig::Speaker& s : rig.speakers)
        if (!s.imaginary) {
            // Channels count up from 1 over the real speakers alone; an imaginary speaker of the
            // rig takes no number.
            element(s.azimuth, s.elevation, false, ++channel, 1.0);
            below = below || s.elevation < 0.0;
        }
    if (!below)
        element(0.0, -90.0, true, channel + 1, 0.0);
    return x + "</Loudspeakers>";
}

// The plug-in's state chunk: "VC2!", the XML's length, the XML, a zero.
bool setState(vsthost::Plugin& p, const kivrig::Layout& rig, int port, std::string* error)
{
    void* chunk = nullptr;
    const intptr_t size = p.dispatch(effGetChunk, 0, 0, &chunk);
    if (size <= 8 || !chunk || std::memcmp(chunk, "VC2!", 4) != 0) {
        *error = "AllRADecoder's state chunk is not what this set-up knows";
        return false;
    }
    std::string xml(static_cast<const char*>(chunk) + 8, static_cast<std::size_t>(size - 8));
    // Cuts the terminating zero and whatever follows it, so that text can be spliced in and one
    // zero put back at the end.
    xml.resize(std::strlen(xml.c_str()));
    const auto from = xml.find("<Loudspeakers>"), to = xml.find("</Loudspeakers>");
    const auto osc = xml.find("ReceiverPort=\"");
    if (from == std::string::npos || to == std::string::npos || osc == std::string::npos) {
        *error = "AllRADecoder's state has no layout or OSC set-up to replace";
        return false;
    }
    // Whichever lies later first, so that the other's place holds.
    const auto portEnd = xml.find('"', osc + 14);
    // The 14 characters are ReceiverPort= with its opening quote, the 15 below the closing
    // Loudspeakers tag. Every offset was taken before either edit.
    auto setPort = [&] { xml.replace(osc + 14, portEnd - osc - 14, std::to_string(port)); };
    auto setLayout = [&] { xml.replace(from, to + 15 - from, loudspeakers(rig)); };
    if (osc > to) {
        setPort();
        setLayout();
    } else {
        setLayout();
        setPort();
    }
    std::vector<char> blob(8 + xml.size() + 1, '\0');
    std::memcpy(blob.data(), "VC2!", 4);
    // The length counts the closing zero, already there from the blob's fill: 1000 characters of
    // XML give 1001, in a blob of 1009 bytes.
    const auto length = static_cast<uint32_t>(xml.size() + 1);
    std::memcpy(blob.data() + 4, &length, 4);
    std::memcpy(blob.data() + 8, xml.data(), xml.size());
    p.dispatch(effSetChunk, 0, static_cast<intptr_t>(blob.size()), blob.data());
    return true;
}

bool sounds(vsthost::Plugin& p, int block, int outputs)
{
    const int32_t ins = p.record().numInputs, outs = p.record().numOutputs;
    std::vector<std::vector<float>> in(static_cast<std::size_t>(ins), std::vector<float>(static_cast<std::size_t>(block), 0.0f));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(outs), std::vector<float>(static_cast<std::size_t>(block)));
    // Only the first channel is fed: the omnidirectional component favours no direction, so it
    // should reach every speaker.
    in[0].assign(in[0].size(), 0.25f);
    std::vector<float*> ip, op;
    for (auto& c : in)
        ip.push_back(c.data());
    for (auto& c : out)
        op.push_back(c.data());
    p.processReplacing(ip.data(), op.data(), block);
    int sounding = 0;
    for (const auto& c : out)
        sounding += c.back() != 0.0f;
    // The count must match exactly, so a decoder still laid out for another number of speakers
    // does not pass.
    return sounding == outputs;
}

}  // namespace

std::unique_ptr<vsthost::Plugin> thirdOrderAllRad(const kivrig::Layout& rig, float rate, int block,
                                                  std::string* error)
{
    auto p = vsthost::Plugin::load(kAllRadPath, error);
    if (!p)
        return nullptr;
    p->start(rate, block);
    // Normalised values are the choice's index over the last index: 3rd is 4 of 0 to 8 here, and 2
    // of 0 to 6 for the decoder order.
    p->setParameter(0, 0.5f);         // "Input Ambisonic Order": 3rd (Auto, 0th .. 7th)
    p->setParameter(1, 1.0f);         // "Input Normalization": SN3D
    p->setParameter(2, 2.0f / 6.0f);  // "Decoder Order": 3rd (1st .. 7th)
    p->setParameter(5, 0.5f);         // "Ambisonic Weights": maxrE
    const int port = freeLoopbackPort();
    if (port < 0 || !setState(*p, rig, port, error)) {
        if (port < 0)
            *error = "no free UDP port on the loopback address";
        return nullptr;
    }
    // The receiver opens on the plug-in's message thread: the message goes
    // again each second until the decoder sounds, then the message thread is
    // given time to finish what the calculation left it.
    const int real = rig.realCount();
    // A hundred waits of 50 ms allow at least five seconds. The message goes out at attempts 0,
    // 20, 40, 60 and 80, so a lost one is made up for by the next.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (attempt % 20 == 0)
            sendOsc(port, "/AllRADecoder/calculateDecoder");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (sounds(*p, block, real)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return p;
        }
    }
    *error = "AllRADecoder did not calculate a decoder for the " + std::to_string(real) + "-speaker rig";
    return nullptr;
}

}  // namespace iempeer
