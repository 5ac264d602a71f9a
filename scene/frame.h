// One frame of the scene: the grass grid and the turning F of nine cubes.
#pragma once

// Clears, draws the grid and the figure, presents, and advances rotationAngle by a degree.
void drawFrame();
