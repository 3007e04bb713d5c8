#pragma once
// What the mouse and the keyboard tell a control: the button, the shift state, the key, and the
// handlers' types. Pixel positions are in the control's own coordinates (origin top-left, y growing
// downwards).

#include "ToolkitExport.h"

#include "Component.h"
#include "Types.h"

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace varnel {

// The button a mouse event is about.
enum TMouseButton { mbLeft, mbRight, mbMiddle };

// The modifier keys and mouse buttons held during an event; ssDouble marks the second click of a
// double click.
enum TShiftStateItem : std::uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };

// A set of TShiftStateItem, empty at first.
class VARNEL_TOOLKIT_EXPORT TShiftState {
public:
    constexpr TShiftState() = default;
    // The set of items, as in TShiftState{ssShift, ssLeft}.
    constexpr TShiftState(std::initializer_list<TShiftStateItem> items)
    {
        for (TShiftStateItem item : items)
            bits_ = std::uint8_t(bits_ | Bit(item));
    }
    // Whether the set holds item.
    constexpr bool Contains(TShiftStateItem item) const { return (bits_ & Bit(item)) != 0; }
    // Adds item; gives the set back, for a chain of them.
    constexpr TShiftState& Include(TShiftStateItem item)
    {
        bits_ = std::uint8_t(bits_ | Bit(item));
        return *this;
    }
    // Equal when both hold the same items.
    friend constexpr bool operator==(TShiftState, TShiftState) = default;

private:
    static constexpr std::uint8_t Bit(TShiftStateItem item) { return std::uint8_t(1u << item); }
    std::uint8_t bits_ = 0;
};

// Virtual key codes of the keys a control may handle; letters and digits are their upper-case
// ASCII codes.
using TKey = std::uint16_t;
inline constexpr TKey vkNone = 0;
inline constexpr TKey vkEscape = 0x1B;
inline constexpr TKey vkPrior = 0x21;  // Page Up
inline constexpr TKey vkNext = 0x22;   // Page Down
inline constexpr TKey vkEnd = 0x23;
inline constexpr TKey vkHome = 0x24;
inline constexpr TKey vkLeft = 0x25;
inline constexpr TKey vkUp = 0x26;
inline constexpr TKey vkRight = 0x27;
inline constexpr TKey vkDown = 0x28;
inline constexpr TKey vkAdd = 0x6B;       // "+", on the keypad or typed
inline constexpr TKey vkSubtract = 0x6D;  // "-", on the keypad or typed
inline constexpr TKey vkOemPlus = 0xBB;   // the "=" key that carries "+" on US keyboards

// A button pressed or released, and the mouse moved; X and Y in the control's pixels.
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// WheelDelta: 120 per notch of a common wheel, positive away from the user; finer wheels and
// touchpads send fractions of it. Set Handled to keep the event from the parent.
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
// Set Key to vkNone to mark it handled; an unhandled key goes on to the parent.
using TKeyEvent = std::function<void(TObject* Sender, TKey& Key, TShiftState Shift)>;
// A pinch on a touchpad or screen: Scale is the factor by which the fingers' distance grew since
// the last event (above 1: apart, below 1: together).
using TPinchEvent = std::function<void(TObject* Sender, double Scale)>;

}  // namespace varnel
