#include "GeomImpl/Transform.h"
#include "Common/Util/MathConstants.h"

TEST(Transform, SingularInversionLeavesMatrixUnchanged)
{
    geom::Transform t;
    t(1, 1) = 0.0;
    geom::Transform before = t;
    EXPECT_FALSE(t.invert());
    EXPECT_EQ(t, before);
}
