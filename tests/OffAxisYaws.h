// Headings off the axes, worked out apart from the game's own helpers, for the
// tests of the walking and flying steps.
#pragma once

#include <glm/glm.hpp>

#include <cmath>

// Yaws, in degrees, at which the single-precision cosine or sine of the angle
// is a unit in the last place away from the double-precision one rounded to
// single: a step that used the float overloads would land one unit off.
constexpr float kOffAxisYaws[] = {2.6815f, 6.10f,  96.40f,  109.93f,
                                  184.07f, 225.04f, 273.45f, 315.15f};

// (cos, sin) of a yaw: degrees times the float value of pi over 180, rounded
// to single, then cosine and sine in long double, each rounded once to single.
inline glm::vec2 heading(float yaw)
{
    const float a = static_cast<float>(yaw * 0.017453293005625408L);
    return {static_cast<float>(std::cos(static_cast<long double>(a))),
            static_cast<float>(std::sin(static_cast<long double>(a)))};
}
