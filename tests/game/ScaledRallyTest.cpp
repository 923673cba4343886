// A rally played with the pointer in device pixels at scales 2 to 4, divided down as the SDL
// backend does before the game sees it, scores on the same steps as the rally played at 1x: the
// rules see game pixels only.

#include "GameFixture.h"
#include "platform/core/Conversions.h"
#include "platform/window/Scale.h"

#include <vector>

namespace {

class ScaledRallyTest : public GameFixture {
protected:
    // The steps on which a hit is scored over `steps` steps, with the pointer following the
    // ball; each device position is the last pixel of its game pixel's block.
    std::vector<int> Rally(int scale, int steps)
    {
        Create(0);
        Click(100, 100);
        Advance(2100);  // the countdown ends; from here only our steps move the ball
        std::vector<int> hits;
        int count = 0;
        for (int i = 0; i < steps; ++i) {
            int left = 0, top = 0;
            {
                UIGuard guard;
                left = F().Label2->Left();
                top = F().Label2->Top();
            }
            int deviceX = (left - 17) * scale + scale - 1;
            int deviceY = (top - 17) * scale + scale - 1;
            Move(GamePixel(deviceX, scale), GamePixel(deviceY, scale));
            Step();
            UIGuard guard;
            int now = StrToInt(F().Label3->Caption());
            if (now != count)
                hits.push_back(i);
            count = now;
        }
        Destroy();
        return hits;
    }
};

TEST_F(ScaledRallyTest, HitsLandOnTheSameStepsAtEveryScale)
{
    std::vector<int> one = Rally(1, 4000);
    ASSERT_GE(one.size(), 40u) << "the pointer did not keep the rally going";
    for (int scale : {2, 3, 4})
        EXPECT_EQ(Rally(scale, 4000), one) << "at scale " << scale;
}

}  // namespace
