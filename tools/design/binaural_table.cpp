// Prints the table of docs/binaural.md: every binaural method's figures on
// the held-out directions of an HRTF set (by default Debian's), at its own
// rate. Usage: binaural_table [FILE.sofa [TAPS]]
#include <cstdlib>
#include <iostream>

#include "BinauralJob.h"
#include "RigError.h"

int main(int argc, char** argv)
{
    const std::string path = argc > 1 ? argv[1] : kivrig::kDefaultSofaPath;
    const int taps = argc > 2 ? std::atoi(argv[2]) : 0;
    try {
        const kivrig::HrirSet set = kivrig::readSofa(path);
        std::cout << "HRTF set: " << set.name << " (" << path << "), " << set.directions()
                  << " directions at " << kivrig::messageNumber(set.rate)
                  << " Hz; every fourth direction held out (" << (set.directions() + 2) / 4
                  << "); filters of " << (taps > 0 ? taps : set.length) << " taps.\n\n"
                  << kivdesign::binauralFiguresTable(set, taps);
    } catch (const kivrig::RigError& e) {
        std::cerr << "binaural_table: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
