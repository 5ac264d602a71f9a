// The program's graphics set up as setupDevice does, at any back buffer size, on a headless
// device or on one presenting to `window` without waiting for the display; the scene's
// globals point at it while it lives.
#pragma once

#include <d3d9.h>

class BenchScene {
  public:
    BenchScene(int width, int height, HWND window = NULL);
    ~BenchScene();
    BenchScene(const BenchScene&) = delete;
    BenchScene& operator=(const BenchScene&) = delete;

    bool ready() const { return isReady; }

  private:
    bool isReady = false;
};
