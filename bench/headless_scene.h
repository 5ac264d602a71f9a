// The program's graphics set up as setupDevice does, on a headless device, at any back
// buffer size; the scene's globals point at it while it lives.
#pragma once

#include <d3d9.h>

class HeadlessScene {
  public:
    HeadlessScene(int width, int height);
    ~HeadlessScene();
    HeadlessScene(const HeadlessScene&) = delete;
    HeadlessScene& operator=(const HeadlessScene&) = delete;

    bool ready() const { return isReady; }

  private:
    bool isReady = false;
};
