#include "d3d9/deferred_buffers.h"

#include "d3d9/change_map.h"
#include "d3d9/recording.h"
#include "d3d9/replay.h"
#include "d3d9/stretch.h"

#include <new>

// How a resolve works what was recorded. Most frames are the last frame again with a few
// draws moved: the same ops one for one, starting with clears of all of both buffers. Then
// only what the moved draws lit, before and now, and what locks lent out can differ.
// Only that is redone.
// Any other frame has all its ops done over the whole buffers. Either way clears fill only
// blocks that may hold something else, and a present restretches only what changed.

namespace {

class DeferredBuffers final : public FrameBuffers {
  public:
    DeferredBuffers(int width, int height, bool withDepth)
        : FrameBuffers(width, height, withDepth), blocks(width, height, 0xFF000000u, 0xFFFF) {}

    void clear(PixelBounds area, DWORD flags, std::uint32_t pixel, std::uint16_t depth) override {
        recording.clear(area, flags, pixel, depth);
        recording.dropOverwritten(whole(), neededClears());
        resolveWhenDue();
    }

    // Without memory for it, a draw draws nothing, as the all-work buffers' does.
    void draw(const DrawInputs& inputs) override {
        try {
            recording.draw(inputs);
        } catch (const std::bad_alloc&) {
            return;
        }
        resolveWhenDue();
    }

    void resolve() override;
    std::size_t recordedOps() const override { return recording.ops.size(); }
    void beginLock(PixelBounds area, bool writable) override;
    void endLock() override;
    bool show(const PixelRect& window, bool holdsLastPicture,
              std::vector<PixelBounds>* rects) override;

  private:
    // At once while a lock is held, whose holder may look at the pixels at any moment; and
    // when the recording is full.
    void resolveWhenDue() {
        if (locksHeld > 0 || recording.isFull()) {
            resolve();
        }
    }
    bool isLastFrameMoved() const;
    void markMovedDraws();
    void touch(PixelBounds area);
    ReplayTarget target() { return {colour(), depth(), &blocks}; }
    // The clears that leave nothing of what came before them.
    DWORD neededClears() const { return D3DCLEAR_TARGET | (hasDepth() ? D3DCLEAR_ZBUFFER : 0); }
    PixelBounds whole() const { return {0, 0, width(), height()}; }

    Recording recording;
    WrittenBlocks blocks;
    BoxList stale; // may not hold what the recorded ops make: moved draws, locks' writes
    BoxList unshown{BoxList::MOST_HELD}; // may differ from the last picture shown
    bool allUnshown = true;
    int locksHeld = 0;
    PixelBounds writable = {0, 0, 0, 0}; // what the locks held let their holders write
};

// The buffers then hold what these ops made from clears of all of them, but for `stale`.
bool DeferredBuffers::isLastFrameMoved() const {
    return recording.isLastFrameAgain() && recording.startsWithWholeClears(whole(), neededClears());
}

// Within the buffers: a viewport, and so what its lines light, may reach past them.
void DeferredBuffers::markMovedDraws() {
    for (const Op& op : recording.ops) {
        if (op.kind == OpKind::draw && recording.draws[op.draw].changed) {
            stale.add(intersect(recording.draws[op.draw].lit, whole()));
            stale.add(intersect(recording.draws[op.draw].lastLit, whole()));
        }
    }
}

void DeferredBuffers::resolve() {
    if (recording.ops.empty()) { // a look at the pixels between frames: the last frame stands
        return;
    }
    if (isLastFrameMoved()) {
        markMovedDraws();
        for (int i = 0; i < stale.count; ++i) {
            replay(recording, target(), stale.boxes[i]);
        }
        // A moved eye moves lines all over, with space between them: then the blocks the redo
        // filled or lit hold far less than the boxes. Each rectangle sent reaches past its
        // source by the stretch's filter, so a few boxes are kept when not much larger.
        BoxList redone(BoxList::MOST_HELD);
        blocks.takeAltered(&redone, &stale);
        const BoxList& closer = areaOf(redone) < areaOf(stale) * 3 / 4 ? redone : stale;
        for (int i = 0; i < closer.count; ++i) {
            unshown.add(closer.boxes[i]);
        }
    } else {
        replay(recording, target(), whole());
        blocks.takeAltered(&unshown);
    }
    stale.clear();
    recording.finish();
    if (locksHeld > 0) {
        touch(writable);
    }
}

void DeferredBuffers::touch(PixelBounds area) {
    blocks.markWritten(area);
    stale.add(intersect(area, whole()));
    unshown.add(intersect(area, whole()));
}

void DeferredBuffers::beginLock(PixelBounds area, bool isWritable) {
    resolve();
    ++locksHeld;
    if (isWritable) {
        writable = unite(writable, area);
        touch(area);
    }
}

void DeferredBuffers::endLock() {
    touch(writable);
    if (--locksHeld == 0) {
        writable = {0, 0, 0, 0};
    }
}

bool DeferredBuffers::show(const PixelRect& window, bool holdsLastPicture,
                           std::vector<PixelBounds>* rects) {
    rects->clear();
    const StretchPlan& plan = stretchPlanFor(window);
    const ConstPixelRect from = shownColour();
    const bool inRects = holdsLastPicture && !allUnshown;
    for (int i = 0; inRects && i < unshown.count; ++i) {
        const PixelBounds reached = destinationOf(plan, unshown.boxes[i]);
        if (!isEmpty(reached)) {
            stretchRegion(plan, from, window, reached);
            rects->push_back(reached);
        }
    }
    if (!inRects) {
        stretchWithPlan(plan, from, window);
    }
    allUnshown = false;
    unshown.clear();
    if (locksHeld > 0) {
        touch(writable);
    }
    return inRects;
}

} // namespace

std::shared_ptr<FrameBuffers> makeDeferredBuffers(int width, int height, bool withDepth) {
    return std::make_shared<DeferredBuffers>(width, height, withDepth);
}
