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

// Has the device work out the frame, as a present to a shown window would: a headless
// present leaves the work waiting, and the next frame's clears drop it.
void lookAtBackBuffer();
