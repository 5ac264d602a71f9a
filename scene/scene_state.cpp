#include "scene/scene_state.h"

float cubeSize = 1.0f;
float rotationAngle = 0.0f;
float cameraOffsetX = 0.0f;
float cameraOffsetY = 0.0f;
float cameraOffsetZ = 0.0f;
