// The diagram in the editor's centre, read from the pixels of the window:
// the selected layout's speakers where they stand and nowhere else, and the
// curves following the two patterns, also when a change comes from another
// thread.
#include <filesystem>
#include <set>
#include <thread>

#include "EditorFixture.h"
#include "KivLayoutDiagram.h"
#include "Programs.h"
#include "SpeakerPlaces.h"

namespace {

// The speakers' fill colours: the one whose gain the curves show, the rest.
constexpr CColor kFront{0xff, 0xff, 0xff, 255};
constexpr CColor kOther{0xa9, 0xb9, 0xca, 255};

std::vector<CColor> pixels(CFrame* frame, const CRect& r)
{
    std::vector<CColor> p;
    for (CCoord y = r.top; y < r.bottom; ++y)
        for (CCoord x = r.left; x < r.right; ++x)
            p.push_back(frame->getPixel(x, y));
    return p;
}

struct Before {
    bool operator()(const CPoint& a, const CPoint& b) const
    {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    }
};
using Places = std::set<CPoint, Before>;

}  // namespace

class EditorDiagramTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        open();
        for (int i = 0; i < frame()->getNbViews(); ++i)
            if (auto* d = dynamic_cast<KivLayoutDiagram*>(frame()->getView(i)))
                diagram = d;
        ASSERT_NE(diagram, nullptr);
    }
    std::vector<CColor> shown()
    {
        editor->idle();
        return pixels(frame(), diagram->getViewSize());
    }
    KivLayoutDiagram* diagram = nullptr;
};

TEST_F(EditorDiagramTest, ShowsTheSelectedLayoutsSpeakersAndNoOthers)
{
    // Every place where some layout has a speaker.
    Places everyPlace;
    for (int layout = 0; layout < product::kNumOfferedLayouts; ++layout) {
        effect->setParameter(product::kParamLayout, static_cast<float>(layout) / 2.0f);
        ASSERT_EQ(diagram->shownLayout(), layout);
        for (std::size_t s = 0; s < product::speakersOf(layout).size(); ++s)
            everyPlace.insert(diagram->speakerPoint(static_cast<int>(s)));
    }
    ASSERT_EQ(everyPlace.size(), 14u);  // 0 and +-30 degrees are shared

    std::vector<std::vector<CColor>> seen;
    for (int layout = 0; layout < product::kNumOfferedLayouts; ++layout) {
        effect->setParameter(product::kParamLayout, static_cast<float>(layout) / 2.0f);
        seen.push_back(shown());
        Places own;
        const int front = product::frontSpeaker(layout);
        for (std::size_t s = 0; s < product::speakersOf(layout).size(); ++s) {
            const CPoint p = diagram->speakerPoint(static_cast<int>(s));
            own.insert(p);
            EXPECT_EQ(frame()->getPixel(p.x, p.y), static_cast<int>(s) == front ? kFront : kOther)
                << "layout " << layout << ", speaker " << product::speakersOf(layout)[s].name;
        }
        for (const CPoint& p : everyPlace) {
            if (own.count(p))
                continue;
            const CColor c = frame()->getPixel(p.x, p.y);
            EXPECT_TRUE(c != kFront && c != kOther)
                << "layout " << layout << " shows a speaker at " << p.x << ", " << p.y;
        }
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[0], seen[2]);
}

TEST_F(EditorDiagramTest, CurvesFollowEachPatternAndNothingElse)
{
    const std::vector<CColor> start = shown();
    effect->setParameter(product::kParamCutOff, 0.1f);  // not drawn
    effect->setParameter(product::kParamSpatialEQ, 1.0f);
    EXPECT_EQ(shown(), start);

    effect->setParameter(product::kParamLFPattern, 0.85f);
    const std::vector<CColor> lf = shown();
    EXPECT_NE(lf, start);
    effect->setParameter(product::kParamHFPattern, 0.2f);
    const std::vector<CColor> both = shown();
    EXPECT_NE(both, lf);

    // From another thread, as a host plays automation: drawn at the next idle.
    std::thread audio([this] { effect->setParameter(product::kParamHFPattern, 0.5f); });
    audio.join();
    EXPECT_EQ(pixels(frame(), diagram->getViewSize()), both);
    EXPECT_EQ(shown(), lf);

    std::filesystem::create_directories(KIV_ARTIFACT_DIR);
    frame()->writePng(KIV_ARTIFACT_DIR "/editor-diagram-patterns.png");
}
