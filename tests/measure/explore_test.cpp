/*
 * Measures, without asserting anything, how far the straight-edge angle, the edge position and the
 * corner results land from synthetic truth, and prints the worst error of each run. Each test
 * builds a `Scene` from an exact shape, calls one measuring entry point, compares with the shape's
 * known geometry and keeps a running maximum. Straight edges and positions run once per subpixel
 * mode, 0 and 1.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include "measure/mov_lines.h"
#include "measure/mov_edges.h"
#include "measure/mov_circle.h"
#include "measure/mov_positions.h"
#include "measure/mov_tool.h"
#include "measure/mov_steps.h"
#include "tests/measure/measure_fixture.h"

using namespace measuretest;
// Wraps a difference into -180..180, so 350 against 10 gives (880 mod 360) - 180 = -20, not 340.
static double angDiff(double a, double b) { double d = std::fmod(a - b + 540.0, 360.0) - 180.0; return d; }

TEST(Explore, StraightEdges150) {
  for (int mode : {0, 1}) {
  double worst = 0;
  // Eleven offsets, 0 to 0.913, move the edge through a whole pixel; 0.1, 89.9 and 90.1 put it
  // just off the pixel axes.
  for (double theta : {0.0, 30.0, 90.0, 0.1, -0.1, 90.1, 89.9, 120.0, 200.0, 330.0}) for (double off = 0.0; off < 1.0; off += 0.0913) {
    // `phi` is the half-plane's normal, so the edge itself runs at `theta`.
    double phi = theta + 90;
    Scene s(synth::darkHalfPlane(phi, off), {}, mode);
    mov::Window w{-75, -75, 75, 75};
    auto list = std::make_unique<EdgePointList>();
    mov::AngleResult r;
    auto o = mov::measureAngle(s.input(), s.state(), w, 120, 120, true, *list, r);
    // `phi` + 270 is `theta` + 360, so the truth is `theta` folded into 0..360; for example, 200
    // gives phi 290 and (560 mod 360) = 200.
    double truth = std::fmod(phi + 270.0, 360.0);
    double e = std::abs(angDiff(r.angle1, truth));
    // A straight edge must give `Found` and no second leg; otherwise the case is printed but still
    // counted in the maximum.
    if (o != mov::Outcome::Found || r.angle2 != mov::kNoSecondLeg) std::printf("bad theta %f off %f\n", theta, off);
    worst = std::max(worst, e);
  }
  std::printf("mode %d worst angle err %.5f\n", mode, worst);
  }
}

TEST(Explore, Positions) {
  for (int mode : {0, 1}) {
    double wx = 0, wk = 0;
    // About 73 offsets from -0.5 to 0.5 put the edge 9.5 to 10.5 pixels from the origin.
    for (double off = -0.5; off <= 0.5; off += 0.0137) {
      for (double phi : {0.0, 90.0, 180.0, 270.0}) {
        double e = 10.0 + off;
        Scene s(synth::darkHalfPlane(phi, e), {}, mode);
        mov::Window w{-50, -50, 50, 50};
        float x = 0, y = 0;
        bool alongX = phi == 0 || phi == 180;
        mov::measureXYDist(s.input(), s.state(), w, 120, 120, 3, 3, alongX ? 0 : 1, -1, x, y);
        // Normals 0 and 90 place the edge on the positive side, 180 and 270 on the negative one.
        double truth = (phi == 0 || phi == 90) ? e : -e;
        wx = std::max(wx, std::abs((alongX ? x : y) - truth));
        float X = 0, Y = 0;
        mov::measureEdge(s.input(), s.state(), w, 120, 120, -1, X, Y);
        wk = std::max(wk, std::abs((alongX ? X : Y) - truth));
      }
    }
    std::printf("mode %d xy worst %.5f kanten worst %.5f\n", mode, wx, wk);
  }
}

// Each wedge has its apex near (5, -7), shifted by fractions of a pixel, and legs at `a1` and `a1`
// + 90.
TEST(Explore, Corners) {
  double wi = 0, wa = 0, wi45 = 0;
  for (double a1 : {0.0, 90.0, 180.0, 270.0, 17.3, 30.0, 60.0, 200.0, 45.0}) for (double ox : {0.0, 0.31, 0.62}) {
    double ax = 5.0 + ox, ay = -7.0 + ox / 3;
    Scene s(synth::darkWedge(ax, ay, a1, a1 + 90.0));
    mov::Window w{-80, -80, 80, 80};
    auto list = std::make_unique<EdgePointList>();
    mov::AngleResult r;
    auto o = mov::measureCorner(s.input(), s.state(), w, 120, 120, true, *list, r);
    double ei = std::hypot(r.ix - ax, r.iy - ay);
    // Each measured angle is matched to the nearer leg, and the worse of the two matches counts.
    double ea = std::max(std::min(std::abs(angDiff(r.angle1, a1)), std::abs(angDiff(r.angle1, a1+90))), std::min(std::abs(angDiff(r.angle2, a1)), std::abs(angDiff(r.angle2, a1+90))));
    // The 45-degree wedge keeps its own apex maximum, and its angles are left out of `wa`.
    if (a1 == 45.0) wi45 = std::max(wi45, ei); else { wi = std::max(wi, ei); wa = std::max(wa, ea);} 
    if (o != mov::Outcome::Found) std::printf("fail\n");
    std::printf("a1 %.1f ox %.2f: angles %.4f %.4f\n", a1, ox, r.angle1, r.angle2);
  }
  std::printf("corner worst I %.5f angle %.5f I45 %.5f\n", wi, wa, wi45);
}
