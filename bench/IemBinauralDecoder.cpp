/*
 * Gives the plug-in its rate and block size both at loading and at the start, selects order and
 * normalisation, and only then runs ten blocks of silence, so that the filters settle under the
 * settings the caller will use. The output of those blocks is dropped.
 */
#include "IemBinauralDecoder.h"

#include <vector>

namespace iempeer {

std::unique_ptr<vsthost::Plugin> thirdOrderBinaural(float rate, int block, std::string* error)
{
    vsthost::HostOptions options;
    options.sampleRate = rate;
    options.blockSize = block;
    auto p = vsthost::Plugin::load(kBinauralPath, error, options);
    if (!p)
        return nullptr;
    p->start(rate, block);
    // Index 4 of the nine choices, so 4 / 8.
    p->setParameter(0, 0.5f);  // "Input Ambisonic Order": 3rd (Auto, 0th .. 7th)
    p->setParameter(1, 1.0f);  // "Input Normalization": SN3D
    const int ins = p->record().numInputs, outs = p->record().numOutputs;
    std::vector<std::vector<float>> in(static_cast<std::size_t>(ins),
                                       std::vector<float>(static_cast<std::size_t>(block))),
        out(static_cast<std::size_t>(outs), std::vector<float>(static_cast<std::size_t>(block)));
    std::vector<float*> ip, op;
    for (auto& c : in)
        ip.push_back(c.data());
    for (auto& c : out)
        op.push_back(c.data());
    for (int k = 0; k < 10; ++k)  // its filters settle in
        p->processReplacing(ip.data(), op.data(), block);
    return p;
}

}  // namespace iempeer
