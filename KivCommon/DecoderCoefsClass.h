// One loudspeaker layout's decoding matrix: gains from each B-format
// component (rows) to each loudspeaker (columns), in double precision,
// with the two counts and the layout's display name.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Channel formats, used by the type-based constructor only.
enum DecType : int {
    kDecType1oHorizontal = 0,  // W X Y
    kDecType1o3D = 1,          // W X Y Z
    kDecType2oHorizontal = 2,  // W X Y U V
    kDecType2o3D = 3,          // W X Y Z R S T U V
};

// Input component count of a channel format (4 for an unknown value).
int componentsOf(DecType type);

class KivDecoderCoefs {
public:
    KivDecoderCoefs();  // 4 components by 8 speakers
    KivDecoderCoefs(int inChannels, int outChannels);
    KivDecoderCoefs(DecType type, int outChannels);
    KivDecoderCoefs(const KivDecoderCoefs&) = delete;
    KivDecoderCoefs& operator=(const KivDecoderCoefs&) = delete;

    // Replaces the matrix by a new one of the given size, all 0; name and
    // type stay.
    void setInOutChannels(int inChannels, int outChannels);

    // Explicit forms: the speaker's column, rows in argument order. The
    // four-value form writes z only to a store of more than 3 components.
    void setCoef(int speaker, double w, double x, double y, double z);
    void setCoef(int speaker, double w, double x, double y, double u, double v);
    void setCoef(int speaker, double w, double x, double y, double u, double v, double p,
                 double q);
    void setCoef(int speaker, double w, double x, double y, double z, double r, double s,
                 double t, double u, double v);
    // Angle form: the speaker's whole column from a gain and a direction
    // (radians, azimuth anticlockwise from ahead, elevation upward).
    void setCoef(int speaker, double gain, double azimuth, double elevation);

    double** getCoef() const { return const_cast<double**>(rowPointers.data()); }
    int getInChannels() const { return inChannels; }
    int getOutChannels() const { return outChannels; }
    DecType getType() const { return type; }

    std::string name;  // display name; empty until a layout assigns one

private:
    void allocate(int in, int out);

    // Each row its own array of outChannels values; the row pointers as
    // getCoef hands them out.
    std::vector<std::unique_ptr<double[]>> rows;
    std::vector<double*> rowPointers;
    int inChannels = 0;
    int outChannels = 0;
    DecType type = kDecType1o3D;
};
