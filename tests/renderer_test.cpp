/*
 * Checks the wireframe drawing path from matrices to pixels: how matrices are combined, how the
 * camera moves, how random shake is derived, and where segments, boxes, meshes and points land.
 * Most drawing tests render into one picture, draw the expected lines into a second with the same
 * projection and truncation, and compare the lit pixels. Shake comes from one shared random
 * sequence, so tests seed it, replay it to get the same offsets and count the numbers consumed.
 * That count is part of the tested behaviour.
 */
#include "renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "float_math.h"
#include "dib_section.h"
#include "pixels.h"
#include "util.h"

namespace {

// 2 pi as a float holds it, written out so that exact comparisons with wrapped angles work.
constexpr float kTwoPi = 6.2831854820251465f;
// Here the cosine is 0 and the sine -1, which puts an orbiting eye straight behind the target on
// -z.
constexpr float kThreeHalvesPi = 4.71238899f;

// Both corners are included, and pixels come row by row with x running fastest. Vectors are
// compared element by element, so this must be the order litPixels() returns. block(8, 18, 11, 21)
// holds 16 pixels.
std::vector<Pixel> block(int x0, int y0, int x1, int y1)
{
    std::vector<Pixel> pixels;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x)
            pixels.emplace_back(x, y);
    }
    return pixels;
}

// The offsets sit in the last row because points are multiplied as row vectors. That is also why
// matrix products read in the order in which they are applied.
Matrix4 translation(float x, float y, float z)
{
    return Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
}

// How many numbers have been drawn from rand() since srand(seed): finds the next
// value in the seeded sequence (the first 64 values of these seeds are distinct).
int randomsDrawnSince(unsigned seed)
{
    // Counting takes a number and reseeds the sequence, so later draws do not continue where the
    // test was. After two draws, next is the third value and the loop finds it at drawn = 2. A
    // result of -1 means it was not among the first 64 values.
    const int next = crtRand();
    crtSeed(seed);
    for (int drawn = 0; drawn < 64; ++drawn) {
        if (crtRand() == next) return drawn;
    }
    return -1;
}

// --- Renderer -------------------------------------------------------------------

TEST(MatrixRendererTest, StartsWithIdentitiesAndNoShake)
{
    DIBSection dib;
    const Renderer renderer(nullptr, &dib);
    EXPECT_EQ(renderer.m_window, nullptr);
    EXPECT_EQ(renderer.m_dib, &dib);
    EXPECT_EQ(renderer.m_shake, 0.0f);
    for (const Matrix4* m : {&renderer.m_world, &renderer.m_view, &renderer.m_projection,
                             &renderer.m_combined, &renderer.m_viewport}) {
        EXPECT_EQ(*m, Matrix4(1));
    }
}

TEST(MatrixRendererTest, CombineIsWorldThenViewThenProjection)
{
    Renderer renderer(nullptr, nullptr);
    const Matrix4 world = translation(1, 0, 0);
    const Matrix4 view(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    const Matrix4 projection = translation(0, 5, 0);
    renderer.setWorld(world);
    renderer.m_view = view;
    renderer.setProjection(projection);
    renderer.setViewport(viewportMatrix(512, 384));
    EXPECT_EQ(renderer.m_world, world);
    EXPECT_EQ(renderer.m_projection, projection);
    EXPECT_EQ(renderer.m_viewport, viewportMatrix(512, 384));

    renderer.combine();
    EXPECT_EQ(renderer.m_combined, world * view * projection);
    // The origin moves to x = 1, doubles to 2 and then gets y = 5. In the reverse order it would
    // end at x = 1, y = 10, so the two checks settle the order.
    const Vec3 p = project({0, 0, 0}, renderer.m_combined, Matrix4(1));
    EXPECT_EQ(p.x, 2.0f);  // moved, then doubled
    EXPECT_EQ(p.y, 5.0f);  // moved after the doubling

    // A text placement set directly stays until the next combine.
    renderer.setCombined(Matrix4(3));
    EXPECT_EQ(renderer.m_combined, Matrix4(3));
    renderer.combine();
    EXPECT_EQ(renderer.m_combined, world * view * projection);
}

// --- Camera ---------------------------------------------------------------------

Camera startupCamera()
{
    // Eye and target start at the origin, so the following goal is (0, 600, -400): m_height up and
    // m_distance back along z.
    Camera camera;
    camera.m_height = 600.0f;
    camera.m_distance = 400.0f;
    return camera;
}

TEST(CameraTest, FollowingApproachesAboveAndBehindTheTarget)
{
    Camera camera = startupCamera();
    camera.update();
    EXPECT_EQ(camera.m_eye.x, 0.0f);
    EXPECT_EQ(camera.m_eye.y, 48.0f);
    EXPECT_EQ(camera.m_eye.z, -32.0f);

    // 0.92 to the power of 400 is about 3e-15, so what remains of the distance is float rounding,
    // which the tolerances cover.
    for (int i = 0; i < 400; ++i)
        camera.update();
    EXPECT_NEAR(camera.m_eye.x, 0.0f, 1e-3);
    EXPECT_NEAR(camera.m_eye.y, 600.0f, 1e-2);
    EXPECT_NEAR(camera.m_eye.z, -400.0f, 1e-2);
    EXPECT_EQ(camera.m_orbitAngle, 0.0f) << "following does not turn the orbit";
}

TEST(CameraTest, EachUpdateRemovesEightPercentOfTheWay)
{
    Camera camera = startupCamera();
    camera.m_target = {100, 10, 50};
    camera.m_eye = {100, 610, -350};  // already at the goal
    camera.update();
    EXPECT_EQ(camera.m_eye.x, 100.0f);
    EXPECT_EQ(camera.m_eye.y, 610.0f);
    EXPECT_EQ(camera.m_eye.z, -350.0f);

    camera.m_target = {200, 10, 50};  // the goal jumps 100 to the right
    camera.update();
    EXPECT_FLOAT_EQ(camera.m_eye.x, 108.0f);
    camera.update();
    // The second step takes 8 % of the 92 still left, 7.36, and not another 8, so the approach
    // slows as the eye gets closer.
    EXPECT_FLOAT_EQ(camera.m_eye.x, 108.0f + 92.0f * 0.08f);
}

TEST(CameraTest, OrbitWrapsTheAngleWithoutAJump)
{
    Camera camera = startupCamera();
    camera.m_orbit = true;
    camera.m_orbitAngle = 3.14f;
    camera.m_eye = {std::cos(3.14f) * 400.0f, 600.0f, std::sin(3.14f) * 400.0f};
    camera.update();
    // 3.14 + 0.011 = 3.151 is past pi, so a full turn is taken off. The direction stays the same,
    // and so the goal does not jump.
    EXPECT_EQ(camera.m_orbitAngle, (3.14f + 0.011f) - kTwoPi);
    EXPECT_NEAR(camera.m_orbitAngle, -3.1322f, 1e-4);
    // The goal moved by one 0.011 step along the circle (4.4 units); the eye by 8 % of it.
    const float moved =
        std::hypot(camera.m_eye.x - std::cos(3.14f) * 400.0f, camera.m_eye.z - std::sin(3.14f) * 400.0f);
    EXPECT_NEAR(moved, 0.08f * 400.0f * 0.011f, 0.01f);
}

TEST(CameraTest, SwitchingToOrbitAtThreeHalvesPiStartsFromTheFollowingGoal)
{
    Camera camera = startupCamera();
    // Following would put the eye here too, so the orbit starts with no distance to make up. The
    // angle advances before the goal is computed: the goal's x becomes 400 * sin(0.011) = 4.4, and
    // the eye moves 8 % of that, about 0.35.
    camera.m_eye = {0, 600, -400};
    camera.m_orbitAngle = kThreeHalvesPi;
    camera.m_orbit = true;
    camera.update();
    EXPECT_NEAR(camera.m_eye.x, 0.08f * 400.0f * std::sin(0.011f), 1e-3);
    EXPECT_EQ(camera.m_eye.y, 600.0f);
    EXPECT_NEAR(camera.m_eye.z, -400.0f, 0.01f);
}

TEST(CameraTest, OrbitGoesRoundInAbout571Updates)
{
    Camera camera = startupCamera();
    camera.m_orbit = true;
    camera.m_orbitAngle = 0.0f;
    int updates = 0;
    float previous = 0.0f;
    // A lap ends when the angle passes from negative to non-negative; the wrap at pi goes the
    // other way and does not count. After 571 steps 6.281 radians are covered, just short of 2 pi,
    // so the 572nd completes it. The limit of 1000 ends the loop if the angle does not come round.
    do {
        previous = camera.m_orbitAngle;
        camera.update();
        ++updates;
        ASSERT_GE(camera.m_orbitAngle, -3.1415927f);
        ASSERT_LT(camera.m_orbitAngle, 3.1415927f);
    } while (!(previous < 0.0f && camera.m_orbitAngle >= 0.0f) && updates < 1000);
    EXPECT_EQ(updates, 572);  // 2 pi / 0.011 = 571.2
}

TEST(CameraTest, ViewMatrixLooksFromTheEyeAtTheTarget)
{
    Camera camera = startupCamera();
    camera.m_eye = {0, 600, -400};
    const Matrix4 view = camera.viewMatrix();
    EXPECT_EQ(view, lookAt({0, 600, -400}, {0, 0, 0}));
    // The target is on the line of sight, so x and y vanish. The view looks down -z, so the depth
    // is minus the distance: sqrt(600 * 600 + 400 * 400) = 721.11.
    const Vec3 target = project({0, 0, 0}, view, Matrix4(1));
    EXPECT_NEAR(target.x, 0.0f, 1e-4);
    EXPECT_NEAR(target.y, 0.0f, 1e-3);
    EXPECT_NEAR(target.z, -721.110f, 0.01f);
}

// --- jitter -----------------------------------------------------------------------

TEST(MeshJitterTest, AmplitudeZeroGivesNoOffsetButConsumesTwoNumbers)
{
    crtSeed(5);
    const Vec3 j = jitter(0.0f);
    EXPECT_EQ(j.x, 0.0f);
    EXPECT_EQ(j.y, 0.0f);
    EXPECT_EQ(j.z, 0.0f);
    // Two numbers are used even for a zero offset, so switching the shake off does not shift the
    // sequence for whatever draws next.
    EXPECT_EQ(randomsDrawnSince(5), 2);
}

TEST(MeshJitterTest, AngleComesFirstAndRadiusSecond)
{
    for (unsigned seed : {1u, 2u, 77u, 1234u}) {
        crtSeed(seed);
        // The mask keeps 15 bits, 0 to 32767, so dividing by 32767 covers the range including both
        // ends.
        const int first = crtRand() & 0x7fff;
        const int second = crtRand() & 0x7fff;
        crtSeed(seed);
        const Vec3 j = jitter(3.0f);
        EXPECT_EQ(j.z, 0.0f);
        const float radius = std::hypot(j.x, j.y);
        EXPECT_NEAR(radius, second * 3.0f / 32767.0f, 1e-5) << seed;
        // Near the centre the direction is lost in rounding, so the angle is not checked there.
        // remainder() folds the difference into -pi to pi, so angles on either side of pi still
        // compare as close.
        if (radius > 0.01f) {
            const float angle = std::atan2(j.y, j.x);
            const float expected = std::remainder(first * kTwoPi / 32767.0f, kTwoPi);
            EXPECT_NEAR(std::remainder(angle - expected, kTwoPi), 0.0f, 1e-3) << seed;
        }
    }
}

TEST(MeshJitterTest, EachOffsetIsExactlyTheFormulasOfItsTwoNumbers)
{
    // The angle in double rounded to float, its cosine and sine in float, times
    // the radius: bit for bit, whatever shortcut jitter takes.
    crtSeed(2026);
    // jitter() draws from the same generator, so the numbers are collected in one pass and
    // replayed in another. Drawing both in one loop would give them different parts of the
    // sequence.
    std::vector<std::pair<int, int>> draws;
    for (int i = 0; i < 60000; ++i) {
        const int angle = crtRand() & 0x7fff;
        const int radius = crtRand() & 0x7fff;
        draws.emplace_back(angle, radius);
    }
    crtSeed(2026);
    int differing = 0;
    for (const auto& [a, r] : draws) {
        // The order of operations is part of the expectation: the angle is computed in double and
        // rounded once, and the radius is multiplied by the amplitude before the division. Another
        // order can change the last bit. Mismatches are counted so that a wrong formula gives one
        // failure instead of thousands.
        const float angle = static_cast<float>(a * 6.2831854820251465 / 32767);
        const float radius = static_cast<float>(r) * 1.7f / 32767.0f;
        const Vec3 j = jitter(1.7f);
        if (j.x != floatCos(angle) * radius || j.y != floatSin(angle) * radius || j.z != 0.0f) differing += 1;
    }
    EXPECT_EQ(differing, 0);
}

TEST(MeshJitterTest, OffsetsStayWithinTheAmplitude)
{
    crtSeed(42);
    float longest = 0.0f;
    for (int i = 0; i < 5000; ++i) {
        const Vec3 j = jitter(2.5f);
        longest = std::max(longest, std::hypot(j.x, j.y));
    }
    EXPECT_LE(longest, 2.5f + 1e-5f);
    // The lower bound shows that the amplitude is really reached, not just respected. About 4 % of
    // the possible radii are longer than 2.4, so 5000 draws contain many.
    EXPECT_GT(longest, 2.4f);
}

// --- drawing --------------------------------------------------------------------------

class MeshDrawTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(dib.create(nullptr), RES_OK);
        ASSERT_EQ(reference.create(nullptr), RES_OK);
        dib.clear();
        reference.clear();
        // Tests replay the shake by seeding with 1 again, so no number may be drawn between this
        // line and the drawing under test.
        crtSeed(1);
    }

    // Draws the segments between corners edges[from…23] into `reference`
    // exactly where the projection puts them.
    void drawReferenceEdges(const Vec3 corners[8], const std::int32_t edges[24], int from)
    {
        // from counts entries, not segments, and must be even to start on a pair. No offset is
        // added, so the result matches drawings made with an amplitude of 0.
        for (int i = from; i < 24; i += 2) {
            const Vec3 a = project(corners[edges[i]], scene, viewport);
            const Vec3 b = project(corners[edges[i + 1]], scene, viewport);
            drawLine(&reference, static_cast<std::int32_t>(a.x), static_cast<std::int32_t>(a.y),
                     static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y), 0xffffffff);
        }
    }

    // The game's own pipeline: the following camera over the floor.
    const Matrix4 scene = lookAt({0, 600, -400}, {0, 0, 0}) * perspective(512.0f / 384.0f);
    const Matrix4 viewport = viewportMatrix(512, 384);
    DIBSection dib;
    DIBSection reference;
};

// Rounds toward zero, as the expected pixels require: -0.7 lands on column 0, where flooring would
// give -1.
std::int32_t trunc32(float v)
{
    return static_cast<std::int32_t>(v);
}

TEST_F(MeshDrawTest, SegmentWithoutShakeIsTheLineBetweenTheProjectedEnds)
{
    const struct {
        Vec3 a, b;
    } cases[] = {
        {{-300, 0, -300}, {300, 0, 300}},
        {{0, 0, 0}, {100, 50, 20}},
        {{-1000, 0, 10}, {1000, 0, 10}},  // runs off both sides
        {{-300, 0, 300}, {-300, 0, -300}},
    };
    for (const auto& c : cases) {
        dib.clear();
        reference.clear();
        drawSegment(&dib, scene, viewport, c.a, c.b, 0xff606060, 0.0f);
        const Vec3 a = project(c.a, scene, viewport);
        const Vec3 b = project(c.b, scene, viewport);
        drawLine(&reference, trunc32(a.x), trunc32(a.y), trunc32(b.x), trunc32(b.y), 0xff606060);
        // Two blank pictures would compare equal, so something must be lit first. The comparison
        // of the whole buffer adds the colour, which the list of positions does not hold.
        EXPECT_FALSE(litPixels(dib).empty());
        EXPECT_EQ(litPixels(dib), litPixels(reference));
        EXPECT_TRUE(std::equal(dib.m_pixels, dib.m_pixels + 512 * 384, reference.m_pixels));
    }
}

TEST_F(MeshDrawTest, SegmentIsDrawnOnlyWhenBothDepthsAreWithinTheWindow)
{
    const Matrix4 eye = perspective(512.0f / 384.0f);  // camera at the origin looking down -z
    // The window runs from -100 to 100, limits included. Behind the eye the depth is large near
    // the eye plane and falls with distance: 201 at z = 0.01 and 41 at z = 0.05 both fit 1 + 2 /
    // z. A point far enough behind therefore passes again. In the last four cases the identity
    // makes z itself the depth.
    const struct {
        const char* what;
        Matrix4 combined;
        Vec3 a, b;
        bool drawn;
    } cases[] = {
        {"both in front", eye, {0, 0, -10}, {1, 1, -20}, true},
        {"one just behind the eye plane: depth 201", eye, {0, 0, -10}, {0.001f, 0.001f, 0.01f}, false},
        {"one in the eye plane: no depth", eye, {0, 0, -10}, {0, 0, 0}, false},
        {"one further behind: depth 41, drawn mirrored", eye, {0, 0, -10}, {0.01f, 0.01f, 0.05f}, true},
        {"depth exactly 100", Matrix4(1), {0, 0, 0}, {0.5f, 0.5f, 100.0f}, true},
        {"depth exactly -100", Matrix4(1), {0, 0, 0}, {0.5f, 0.5f, -100.0f}, true},
        {"depth just over 100", Matrix4(1), {0, 0, 0}, {0.5f, 0.5f, 100.01f}, false},
        {"depth just under -100", Matrix4(1), {0.5f, 0.5f, -100.01f}, {0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        dib.clear();
        drawSegment(&dib, c.combined, viewport, c.a, c.b, 0xffffffff, 0.0f);
        EXPECT_EQ(!litPixels(dib).empty(), c.drawn) << c.what;
    }
}

TEST_F(MeshDrawTest, SegmentJittersEachEndOnce)
{
    // Project p0, jitter, project p1, jitter: the second end moves by the second offset.
    drawSegment(&dib, Matrix4(1), viewport, {0, 0, 0}, {0, 0, 0}, 0xffffffff, 4.0f);
    crtSeed(1);
    // Both ends project to the centre, (256, 192), so the offsets alone make the line. They are
    // stored in variables because the evaluation order of function arguments is not fixed.
    const Vec3 j0 = jitter(4.0f);
    const Vec3 j1 = jitter(4.0f);
    reference.clear();
    drawLine(&reference, trunc32(256 + j0.x), trunc32(192 + j0.y), trunc32(256 + j1.x), trunc32(192 + j1.y),
             1);
    EXPECT_EQ(litPixels(dib), litPixels(reference));
    EXPECT_EQ(randomsDrawnSince(1), 4);
}

// Corners 0 to 3 are the bottom face and 4 to 7 the top, with corner k + 4 above k. The edge list
// goes round the bottom, round the top, then up the four sides.
const Vec3 kCube[8] = {{-10, 0, -10},  {10, 0, -10},  {10, 0, 10},  {-10, 0, 10},
                       {-10, 20, -10}, {10, 20, -10}, {10, 20, 10}, {-10, 20, 10}};
const std::int32_t kCubeEdges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};

TEST_F(MeshDrawTest, BoxDrawsItsTwelveEdges)
{
    drawBox(&dib, scene, viewport, kCube, kCubeEdges, 0xffffffff, 0.0f);
    drawReferenceEdges(kCube, kCubeEdges, 0);
    EXPECT_EQ(litPixels(dib), litPixels(reference));
    // Eight corners take two numbers each. Shaking the ends of the twelve edges separately would
    // take 48 and pull the lines apart at the corners.
    EXPECT_EQ(randomsDrawnSince(1), 16) << "one offset per corner, not per edge";
}

TEST_F(MeshDrawTest, BoxWithEveryIndexOnOneCornerIsOnePixelAtItsJitteredPosition)
{
    std::int32_t indices[24];
    // All twelve edges run from corner 5 to itself, leaving one pixel that shows which offset the
    // corner got. Offsets are drawn in corner order, even for corners that no edge uses.
    std::fill(std::begin(indices), std::end(indices), 5);
    drawBox(&dib, scene, viewport, kCube, indices, 0xffffffff, 3.0f);

    crtSeed(1);
    Vec3 offset;
    for (int k = 0; k <= 5; ++k)
        offset = jitter(3.0f);  // corner 5 takes the sixth offset
    const Vec3 s = project(kCube[5], scene, viewport);
    EXPECT_EQ(litPixels(dib), (std::vector<Pixel>{{trunc32(s.x + offset.x), trunc32(s.y + offset.y)}}));
}

TEST_F(MeshDrawTest, BoxSkipsPairsThatPointOutsideTheCorners)
{
    std::int32_t indices[24];
    std::copy(std::begin(kCubeEdges), std::end(kCubeEdges), indices);
    // A pair is dropped whole when either index is outside 0 to 7, and later pairs are still
    // drawn. The reference therefore starts at entry 4, the third pair.
    indices[0] = 8;   // edge 0-1 gone
    indices[3] = -1;  // edge 1-2 gone
    drawBox(&dib, scene, viewport, kCube, indices, 0xffffffff, 0.0f);
    drawReferenceEdges(kCube, kCubeEdges, 4);
    EXPECT_EQ(litPixels(dib), litPixels(reference));
}

// A record laid out as the asset archive stores it, optionally at an odd address.
std::vector<unsigned char> makeRecord(std::uint32_t format, const std::vector<Vec3>& vertices,
                                      const std::vector<std::uint32_t>& indices, std::size_t misalign = 0)
{
    // Indices follow the vertices directly: a format 1 record with 3 vertices and 4 indices has
    // them at 32 + 24 = 56 and ends at 72.
    const std::uint32_t stride = format == 2 ? 12 : 8;
    const auto vertexCount = static_cast<std::uint32_t>(vertices.size());
    const auto indexCount = static_cast<std::uint32_t>(indices.size());
    const std::uint32_t indexOffset = 32 + stride * vertexCount;
    const std::uint32_t size = indexOffset + 4 * indexCount;
    // The record starts misalign bytes into the buffer and ends with it. Its fields are filled by
    // memcpy, since a store through a cast pointer at an odd address would be undefined.
    std::vector<unsigned char> bytes(misalign + size);
    unsigned char* record = bytes.data() + misalign;
    const std::uint32_t header[8] = {size, format, vertexCount, 32, 1, indexCount, indexOffset, 0};
    std::memcpy(record, header, sizeof(header));
    for (std::uint32_t k = 0; k < vertexCount; ++k) {
        const float v[3] = {vertices[k].x, vertices[k].y, vertices[k].z};
        // Copies stride bytes of the three floats, so a stride of 8 leaves z out.
        std::memcpy(record + 32 + k * stride, v, stride);
    }
    // data() of an empty vector may be null, which memcpy must not be given even for a length of
    // 0.
    if (indexCount > 0) std::memcpy(record + indexOffset, indices.data(), 4 * indexCount);
    return bytes;
}

const MeshRecord* recordAt(const std::vector<unsigned char>& bytes, std::size_t misalign = 0)
{
    // The pointer refers to the vector's own memory. A temporary passed here lives to the end of
    // the full expression, long enough for a drawMesh() call around it.
    return reinterpret_cast<const MeshRecord*>(bytes.data() + misalign);
}

TEST_F(MeshDrawTest, MeshReadsTwoOrThreeFloatsPerVertex)
{
    // z shifts x here, so a format-1 vertex (z = 0) and a format-2 one land apart.
    const Matrix4 shear(1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1);
    // The shear gives x + z / 2, so the first vertex lands at -0.4 in format 2 and stays at -0.5
    // in format 1.
    const std::vector<Vec3> vertices = {{-0.5f, -0.5f, 0.2f}, {0.5f, -0.25f, 0.4f}, {0.0f, 0.5f, -0.2f}};
    const std::vector<std::uint32_t> indices = {0, 1, 1, 2, 2, 0};
    for (std::uint32_t format : {1u, 2u}) {
        dib.clear();
        reference.clear();
        drawMesh(&dib, shear, viewport, recordAt(makeRecord(format, vertices, indices)), 0xffffffff, 0.0f);
        for (std::size_t i = 0; i < indices.size(); i += 2) {
            Vec3 a = vertices[indices[i]], b = vertices[indices[i + 1]];
            if (format == 1) a.z = b.z = 0.0f;
            const Vec3 sa = project(a, shear, viewport), sb = project(b, shear, viewport);
            drawLine(&reference, trunc32(sa.x), trunc32(sa.y), trunc32(sb.x), trunc32(sb.y), 0xffffffff);
        }
        EXPECT_FALSE(litPixels(dib).empty());
        EXPECT_EQ(litPixels(dib), litPixels(reference)) << "format " << format;
    }
}

TEST_F(MeshDrawTest, MeshJittersEachVertexOnceWhateverItsSegments)
{
    const std::vector<Vec3> vertices = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}};
    const auto record = makeRecord(1, vertices, {0, 1, 1, 2, 2, 0, 0, 1});
    drawMesh(&dib, Matrix4(1), viewport, recordAt(record), 0xffffffff, 2.0f);
    // Three vertices take two numbers each. The four segments have eight ends, which would take 16
    // if each were shaken by itself.
    EXPECT_EQ(randomsDrawnSince(1), 6);
}

TEST_F(MeshDrawTest, EmptyMeshDrawsNothing)
{
    const auto record = makeRecord(1, {}, {});
    drawMesh(&dib, scene, viewport, recordAt(record), 0xffffffff, 1.0f);
    EXPECT_TRUE(litPixels(dib).empty());
    EXPECT_EQ(randomsDrawnSince(1), 0);
}

TEST_F(MeshDrawTest, MeshIsReadInPlaceAtAnyAddress)
{
    const std::vector<Vec3> vertices = {{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}};
    const auto aligned = makeRecord(2, vertices, {0, 1});
    // Starting three bytes in puts the 4-byte fields off their alignment, while the contents equal
    // those of the aligned record.
    const auto odd = makeRecord(2, vertices, {0, 1}, 3);
    drawMesh(&reference, Matrix4(1), viewport, recordAt(aligned), 0xffffffff, 0.0f);
    drawMesh(&dib, Matrix4(1), viewport, recordAt(odd, 3), 0xffffffff, 0.0f);
    EXPECT_FALSE(litPixels(dib).empty());
    EXPECT_EQ(litPixels(dib), litPixels(reference));
}

TEST_F(MeshDrawTest, MeshSkipsAnUnpairedIndexAndIndicesPastTheVertices)
{
    const std::vector<Vec3> vertices = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}};
    // The record ends right after its indices, so reading past them would be caught.
    const auto record = makeRecord(1, vertices, {0, 1, 1, 7, 2});
    // Of the five indices, 0 and 1 form a valid pair, 1 and 7 name a vertex past the three
    // present, and the last 2 has no partner. One segment remains.
    drawMesh(&dib, Matrix4(1), viewport, recordAt(record), 0xffffffff, 0.0f);
    const auto only = makeRecord(1, vertices, {0, 1});
    drawMesh(&reference, Matrix4(1), viewport, recordAt(only), 0xffffffff, 0.0f);
    EXPECT_EQ(litPixels(dib), litPixels(reference));
}

TEST_F(MeshDrawTest, MeshWithAnUnsupportedVertexFormatIsFatal)
{
    for (std::uint32_t format : {0u, 3u}) {
        const auto record = makeRecord(format, {{0, 0, 0}}, {});
        // EXPECT_DEATH runs the call in a child process and matches its error output, so the loop
        // goes on to the second format.
        EXPECT_DEATH(drawMesh(&dib, scene, viewport, recordAt(record), 0xffffffff, 0.0f),
                     "not supported type " + std::to_string(format));
    }
}

// What a mesh draws, on the picture or over its edges, the next clear takes away.
TEST_F(MeshDrawTest, TheNextClearTakesAMeshAway)
{
    const std::vector<std::vector<Vec3>> meshes = {
        {{10, 10, 0}, {200, 30, 0}, {100, 300, 0}},
        {{500, 10, 0}, {600, 50, 0}, {505, 370, 0}},
        {{-0.5f, 5, 0}, {511.9f, 383.9f, 0}, {-0.9f, 383, 0}},
        {{50, 50, 0}, {60, 70, 150}, {300, 200, 0}},  // one vertex too near
        {{-400, -300, 0}, {900, 700, 0}, {-50, 500, 0}},
    };
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        // The viewport alone places the vertices: s = (x, y, z) exactly.
        drawMesh(&dib, Matrix4(1), Matrix4(1), recordAt(makeRecord(2, meshes[m], {0, 1, 1, 2, 2, 0})), 0xffffffff,
                 1.5f);
        EXPECT_FALSE(litPixels(dib).empty()) << "mesh " << m;
        // The shake moves ends by up to 1.5 pixels, so clearing just up to the projected vertices
        // would not be enough. This is also the only clear between two meshes.
        dib.clear();
        EXPECT_TRUE(litPixels(dib).empty()) << "mesh " << m << ": left after the clear";
    }
}

TEST_F(MeshDrawTest, PointIsASquareAroundTheTruncatedPosition)
{
    // The square starts at the truncated position minus size / 2, in integer division: at 10, size
    // 4 covers 8 to 11 and size 3 covers 9 to 11. Parts outside the picture are cut off, so size 4
    // at (1, 1) spans -1 to 2 and keeps 0 to 2.
    const struct {
        const char* what;
        float x, y, z;
        std::uint32_t size;
        std::vector<Pixel> expected;
    } cases[] = {
        {"size 0", 10, 10, 0, 0, {}},
        {"size 1", 10.6f, 20.9f, 0, 1, {{10, 20}}},
        {"size 4 starts two before", 10.5f, 20.5f, 0, 4, block(8, 18, 11, 21)},
        {"odd size 3 starts one before", 10.5f, 20.5f, 0, 3, block(9, 19, 11, 21)},
        {"-0.7 truncates to column 0", -0.7f, 10.2f, 0, 1, {{0, 10}}},
        {"-1.2 truncates to -1: skipped", -1.2f, 10.2f, 0, 1, {}},
        {"partly off the top left", 1, 1, 0, 4, block(0, 0, 2, 2)},
        {"partly off the bottom right", 511, 383, 0, 4, block(509, 381, 511, 383)},
        {"wholly off screen", 600, 10, 0, 4, {}},
        {"depth out of the window", 10, 10, 150, 4, {}},
    };
    for (const auto& c : cases) {
        dib.clear();
        // The count at the end of each round moves the sequence on, so each case needs its own
        // start.
        crtSeed(3);
        // The viewport alone places the point, so s = (x, y, z) exactly.
        drawPoint(&dib, Matrix4(1), translation(c.x, c.y, c.z), {0, 0, 0}, 0xffffffff, 0.0f, c.size);
        EXPECT_EQ(litPixels(dib), c.expected) << c.what;
        // Points that are not drawn, such as size 0 or depth 150, use their two numbers as well,
        // so visibility does not change the shake of later drawings.
        EXPECT_EQ(randomsDrawnSince(3), 2) << c.what << ": one jitter whatever the size";
    }
}

}  // namespace
