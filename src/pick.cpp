// The player's pick: the cursor's ray down to the floor.
#include "pick.h"

#include <algorithm>

#include <glog/logging.h>

#include "math.h"
#include "renderer.h"
#include "window.h"

FieldVec getMouseFieldPos()
{
    const Point2 cursor = g_pMouse->position();
    const Vec3 pos = floorUnder(g_pRenderer->m_view, g_pRenderer->m_projection, cursor.x, cursor.y);
    CHECK_NOT_NAN(pos.x) << "pos.x is NAN!";
    CHECK_NOT_NAN(pos.z) << "pos.y is NAN!";
    return FieldVec{std::clamp(pos.x, -1000.0f, 1000.0f), std::clamp(pos.z, -1000.0f, 1000.0f)};
}
