// The player's pick: the cursor's ray down to the floor.
#include "pick.h"

#include <algorithm>

#include <glog/logging.h>

#include "math.h"
#include "renderer.h"
#include "window.h"

FieldVec getMouseFieldPos()
{
    const Matrix4 inv = inverse(g_pRenderer->m_view * g_pRenderer->m_projection);
    const Point2 cursor = g_pMouse->position();
    // Two points of the pick ray: on the near plane and behind it.
    const auto unproject = [&inv](float x, float y, float z) {
        float r[4];
        for (int j = 0; j < 4; ++j) {
            r[j] = x * inv.at(0, j) + y * inv.at(1, j) + z * inv.at(2, j) + inv.at(3, j);
        }
        return Vec3{r[0] / r[3], r[1] / r[3], r[2] / r[3]};
    };
    const Vec3 n = unproject(cursor.x, cursor.y, 0.0f);
    const Vec3 f = unproject(cursor.x, cursor.y, -1.0f);
    const float t = n.y / (n.y - f.y);
    const Vec3 pos = n - (n - f) * t;
    CHECK_NOT_NAN(pos.x) << "pos.x is NAN!";
    CHECK_NOT_NAN(pos.z) << "pos.y is NAN!";
    return FieldVec{std::clamp(pos.x, -1000.0f, 1000.0f), std::clamp(pos.z, -1000.0f, 1000.0f)};
}
