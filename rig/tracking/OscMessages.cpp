/*
 * Turns one OSC message into yaw, pitch and roll, or into a verdict on why it gave none.
 * readOscMessage lets liblo decode the bytes, looks the path up in a fixed table and runs each
 * argument through number(), then pose() puts the values in order or converts a quaternion. The
 * output angles are written only when the verdict is Pose.
 */
#include "OscMessages.h"

#include <lo/lo.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kivrig {

namespace {

enum class Form { YawPitchRoll, PitchYawRoll, Quaternion };

struct Address {
    const char* path;
    Form form;
    int args;
};

constexpr Address kAddresses[] = {
    {"/SceneRotator/ypr", Form::YawPitchRoll, 3},
    {"/ypr", Form::YawPitchRoll, 3},
    {"/rotation", Form::PitchYawRoll, 3},
    {"/SceneRotator/quaternions", Form::Quaternion, 4},
    {"/quaternion", Form::Quaternion, 4},
};

// liblo's arguments lie only 4-byte aligned, so each is copied out as its
// type, never read through the union.
template <class T>
double copied(const lo_arg* arg)
{
    T v;
    std::memcpy(&v, static_cast<const void*>(arg), sizeof v);
    return static_cast<double>(v);
}

bool number(char type, const lo_arg* arg, double& out)
{
    switch (type) {
    case LO_FLOAT: out = copied<float>(arg); break;
    case LO_DOUBLE: out = copied<double>(arg); break;
    case LO_INT32: out = copied<std::int32_t>(arg); break;
    case LO_INT64: out = copied<std::int64_t>(arg); break;
    default: return false;
    }
    // Infinities and NaN are refused here, so pose() works on finite values.
    return std::isfinite(out);
}

bool pose(Form form, const double* v, RotationAngles& out)
{
    switch (form) {
    case Form::YawPitchRoll: out = {v[0], v[1], v[2]}; return true;
    // Pitch arrives first in this form: arguments 10, 20, 0 become yaw 20, pitch 10, roll 0.
    case Form::PitchYawRoll: out = {v[1], v[0], v[2]}; return true;
    case Form::Quaternion:
        // A quaternion of almost no length gives no direction: 1e-7, 0, 0, 0 has the squared
        // length 1e-14 and is refused.
        if (!(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3] > 1e-12))
            return false;
        out = anglesFromQuaternion(v[0], v[1], v[2], v[3]);
        return true;
    }
    return false;
}

}  // namespace

namespace osc_detail {
std::size_t bigEndian32(const unsigned char* p)
{
    return (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) |
           std::size_t(p[3]);
}
}  // namespace osc_detail

bool isOscBundle(const void* data, std::size_t size)
{
    // The eighth byte compared is the string's terminating null, so a longer word that starts with
    // #bundle does not match.
    return size >= 8 && std::memcmp(data, "#bundle", 8) == 0;
}

OscVerdict readOscMessage(void* data, std::size_t size, RotationAngles& out)
{
    int result = 0;
    lo_message m = lo_message_deserialise(data, size, &result);
    if (!m)
        return OscVerdict::Malformed;
    const char* path = static_cast<const char*>(data);  // checked by the decoding
    OscVerdict verdict = OscVerdict::Unknown;
    for (const Address& a : kAddresses) {
        if (std::strcmp(path, a.path) != 0)
            continue;
        // A known address counts as malformed until its arguments have been read and the pose
        // accepted.
        verdict = OscVerdict::Malformed;
        const char* types = lo_message_get_types(m);
        lo_arg** argv = lo_message_get_argv(m);
        double v[4];
        // The count is checked first: it keeps the loop inside types, argv and the four slots of
        // v.
        bool ok = lo_message_get_argc(m) == a.args;
        for (int i = 0; ok && i < a.args; ++i)
            ok = number(types[i], argv[i], v[i]);
        if (ok && pose(a.form, v, out))
            verdict = OscVerdict::Pose;
        break;
    }
    lo_message_free(m);
    return verdict;
}

}  // namespace kivrig
