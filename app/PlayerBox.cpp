/*
 * Keeps the world corners in step with three followed floats; attach must precede update.
 */
#include "app/PlayerBox.h"

void PlayerBox::attach(float* x, float* y, float* z)
{
    followX = x;
    followY = y;
    followZ = z;
    update();
}

void PlayerBox::update()
{
    const glm::vec3 p(*followX, *followY, *followZ);
    maxCorner = p + localMax;
    minCorner = p + localMin;
}
