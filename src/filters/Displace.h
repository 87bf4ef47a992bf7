#pragma once

#include "filters/PicturePlanes.h"

namespace quill {

// Distortions that move pixels: every target pixel is read, bilinearly, from a displaced source
// position. The alpha plane, when there is one, moves with the colours.

// A glass hemisphere lying on the picture: centre in percent of the width and height, radius in
// percent of the shorter side, refraction the glass's index (1 = no effect, up to 4). A ray
// looking straight down is bent at the sphere's surface by Snell's law and meets the picture
// where the bent ray lands; outside the sphere nothing moves.
struct Lens {
    double centreX = 50.0;
    double centreY = 50.0;
    double radius = 40.0;
    double refraction = 1.7;
};
void applyLens(const PicturePlanes& source, PicturePlanes& target, const Lens& settings);

// Ripples: the wave runs along `direction` (degrees counter-clockwise from the right) with
// `wavelength` pixels between crests; each pixel moves across that direction by
// amplitude * sin(2 pi * distance / wavelength + phase). Edges repeat mirrored.
struct Wave {
    double amplitude = 10.0; // pixels, 0..200
    double wavelength = 60.0; // pixels, 2..2000
    double phase = 0.0;       // degrees
    double direction = 0.0;   // degrees
};
void applyWave(const PicturePlanes& source, PicturePlanes& target, const Wave& settings);

} // namespace quill
