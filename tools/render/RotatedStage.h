// A decoder file's stage behind the scene rotation the rig edition applies
// to its input: the stream turned by yaw, pitch and roll (in either order of
// the turns, each angle inverted or not, as the edition's controls set
// them) in its own convention, then decoded. Only the orders the decoder
// reads are turned; the channels above pass as they are. The rotation is set
// before the first block, so the render starts turned, as a session of the
// rig edition restored turned does.
#pragma once

#include <memory>
#include <vector>

#include "DecodeStage.h"
#include "decode/SceneRotation.h"

namespace kivrender {

struct SceneTurn {
    double yaw = 0.0, pitch = 0.0, roll = 0.0;  // degrees
    bool invertYaw = false, invertPitch = false, invertRoll = false;
    kivrig::RotationOrder order = kivrig::RotationOrder::YawPitchRoll;
    bool any() const { return yaw != 0.0 || pitch != 0.0 || roll != 0.0; }
    // The angles turned by, the inversions applied.
    kivrig::RotationAngles effective() const;
};

class RotatedStage : public DecodeStage {
public:
    // kivrig::RigError when no stream of the convention has that many
    // channels. order: the highest the decoder reads.
    RotatedStage(std::unique_ptr<DecodeStage> decode, kivrig::Convention convention, int channels,
                 int order, int block, const SceneTurn& turn);
    int inputs() const override { return inner->inputs(); }
    int outputs() const override { return inner->outputs(); }
    int latency() const override { return inner->latency(); }
    void process(float** in, float** out, int frames) override;
    // A horizontal stream turns by the yaw only.
    bool yawOnly() const { return rotation.yawOnly(); }

private:
    std::unique_ptr<DecodeStage> inner;
    kivrig::SceneRotation rotation;
    int block = 0;
    std::vector<float> work;
    std::vector<float*> turned, inPiece, outPiece, decoded;
};

}  // namespace kivrender
