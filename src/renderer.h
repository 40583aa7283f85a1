#pragma once

#include <cstdint>

#include "math.h"
#include "mesh_record.h"

class Window;
class DIBSection;

// The transform pipeline state shared by every drawer. Stores matrices only.
class Renderer {
public:
    // The window and framebuffer singletons, not owned.
    Renderer(Window* window, DIBSection* dib) : m_window(window), m_dib(dib) {}

    void setWorld(const Matrix4& m) { m_world = m; }
    void setProjection(const Matrix4& m) { m_projection = m; }
    void setViewport(const Matrix4& m) { m_viewport = m; }
    void setCombined(const Matrix4& m) { m_combined = m; }
    // m_combined = m_world x m_view x m_projection. 3D drawers call this after
    // setWorld because text leaves its own placement in m_combined.
    void combine();

    Window* m_window;
    DIBSection* m_dib;
    float m_shake = 0.0f;
    Matrix4 m_world{1};
    Matrix4 m_view{1};
    Matrix4 m_projection{1};
    Matrix4 m_combined{1};
    Matrix4 m_viewport{1};
};

extern Renderer* g_pRenderer;

// Smoothed eye: follows a fixed height above and distance behind (toward -z) the
// target, or circles it when m_orbit is set. The screens and the player write the
// fields directly.
// The orbit angle that puts the eye behind the target, 3/2 pi.
constexpr float ORBIT_START = 4.712389f;

class Camera {
public:
    void update();
    Matrix4 viewMatrix() const { return lookAt(m_eye, m_target); }

    Vec3 m_eye;
    Vec3 m_target;
    float m_height = 0.0f;
    float m_distance = 0.0f;
    float m_orbitAngle = 0.0f;  // radians in [-pi, pi)
    bool m_orbit = false;
};

extern Camera* g_pCamera;

// Random offset of up to amplitude pixels in the screen plane (z = 0). Always
// consumes two numbers of the C runtime's rand(), angle first, then radius.
Vec3 jitter(float amplitude);

// Each vertex is projected and jittered once, then the segments whose two ends have
// a depth within [-100, 100] are drawn with drawLine.
void drawSegment(DIBSection* dib, const Matrix4& combined, const Matrix4& viewport, const Vec3& p0,
                 const Vec3& p1, std::uint32_t colour, float amplitude);
// Eight corners and twelve index pairs into them.
void drawBox(DIBSection* dib, const Matrix4& combined, const Matrix4& viewport, const Vec3 corners[8],
             const std::int32_t indices[24], std::uint32_t colour, float amplitude);
// mesh points at the record bytes; a vertex format other than 1 or 2 is fatal.
void drawMesh(DIBSection* dib, const Matrix4& combined, const Matrix4& viewport, const MeshRecord* mesh,
              std::uint32_t colour, float amplitude);
// A size x size square around the point; pixels off the framebuffer are skipped.
void drawPoint(DIBSection* dib, const Matrix4& combined, const Matrix4& viewport, const Vec3& point,
               std::uint32_t colour, float amplitude, std::uint32_t size);
