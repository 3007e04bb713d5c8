#pragma once
// ViewState: the viewer's five parameters and the world window of a TVarnel as a value, and as a
// short text that restores them exactly.
//
// The text, version 1, one "name value" pair a line in this order:
//   varnel-view 1
//   longitude 4003a800000000000000
//   latitude ... size ... distance ... zoom ...
//   window <minX> <maxX> <minY> <maxY>
// Each value is the 80-bit extended real's bits as 20 hexadecimal digits (sign and exponent, then
// the 64-bit significand), so every value round-trips bit for bit and no locale is involved. A
// final newline and CR LF line ends are accepted; nothing else is.
//
// Parse refuses as a whole, with std::invalid_argument saying why: a malformed or truncated text,
// a newer version, NaN or infinities, an encoding the processor does not compute with, a window
// that is empty or inverted. ApplyTo also refuses (same exception) a state the control cannot take
// at its present size (a Zoom of 0, a Size so large the axes overflow, a window too narrow for the
// pixels) and then leaves the control as it was, no handler called.

#include "WidgetExport.h"

#include "Extended.h"

#include <string>
#include <string_view>

namespace varnel {

class TVarnel;

class VARNEL_WIDGET_EXPORT ViewState {
public:
    // The text's version that ToText writes; Parse refuses later ones.
    static constexpr int Version = 1;

    // The viewer's five parameters, in TViewer's units.
    Extended longitude = 0, latitude = 0, size = 0, distance = 0, zoom = 0;
    // The world window, as TVarnel holds it.
    Extended minX = 0, maxX = 0, minY = 0, maxY = 0;

    // The state control holds now.
    static ViewState Of(const TVarnel& control);
    // The state a text holds; a text it refuses raises std::invalid_argument (see ViewState).
    static ViewState Parse(std::string_view text);
    // The state as a text, which Parse reads back bit for bit.
    std::string ToText() const;

    // Sets the viewer's parameters and the window through the setters (each changed value fires its
    // handlers), all or nothing: afterwards the control holds this state bit for bit (-0 too), or
    // the state it held. An error a handler raises, or one the transfer meets because a handler
    // changed the control under it (resized it, say), puts back every value stored so far (the
    // handlers see that change too) and then propagates unchanged. A handler that destroys the
    // control ends the call there, without touching it again.
    void ApplyTo(TVarnel& control) const;

    // Bit for bit (so that 0 and -0 differ and NaN would equal itself).
    bool operator==(const ViewState& other) const;
};

}  // namespace varnel
