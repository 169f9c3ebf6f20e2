#pragma once
// ScrollList: a list that snaps to one item at a time. It sits on the viewport object; its
// `content` child holds the items (usually with a layout group). Dragging moves the
// content; on release the list snaps the nearest item's centre to the viewport's centre
// (a quick flick goes on to the next item). onSnapEnd fires when a snap movement ends.
// With keepInside the content never leaves an empty stretch at either end of the viewport:
// a snap stops where the content still covers the viewport, and a content shorter than the
// viewport rests centred in it whichever item is current (the current item is then marked by
// the screen, not by its place).
#include "platform/core/event.h"
#include "platform/ui/widgets.h"

namespace platform {

class ScrollList : public Component, public DragHandler {
public:
    Ref<GameObject> content;
    bool horizontal = true;
    float snapTime = 0.25f;
    float dragThreshold = 10;
    bool keepInside = false;

    Event<> onSnapEnd;

    int currentIndex() const { return current_; }
    int itemCount() const;
    GameObject* item(int index) const;
    // Appends an item (moves it under `content` when it is not there yet).
    void addItem(GameObject& item);
    // Starts a snap movement to an item; onSnapEnd fires when it ends (also when the
    // list already rests there).
    void snapTo(int index);
    // Moves there at once, without the event.
    void jumpTo(int index);
    bool isSnapping() const { return snapping_; }
    bool isDragging() const { return dragging_; }

    void onBeginDrag(const PointerEvent& e) override;
    void onDrag(const PointerEvent& e) override;
    void onEndDrag(const PointerEvent& e) override;

protected:
    void declare(Fields& f) override;
    void update() override;

private:
    // Offset (along the axis, viewport space) from the viewport centre to an item's centre.
    float offsetOf(int index) const;
    int nearest() const;
    // The content movement along the axis that brings an item's centre to the viewport's
    // centre, limited by keepInside.
    float snapMovement(int index) const;
    void moveContent(float delta);

    int current_ = 0;
    bool snapping_ = false, dragging_ = false;
    float snapFrom_ = 0, snapTo_ = 0, snapElapsed_ = 0, snapApplied_ = 0;
    int snapTarget_ = 0;
    float dragStartOffset_ = 0;
    int dragStartIndex_ = 0;
};

}  // namespace platform
