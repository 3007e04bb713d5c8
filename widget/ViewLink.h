#pragma once
// ViewLink: views that turn together. When the viewer of one member changes, the others take its
// Longitude, Latitude and Size at once (each keeps its own window, Distance and Zoom), through
// their setters, so that each redraws as it would for any change. A link made for fewer of the
// three (say Size alone, for views along the axes that zoom together) carries only those.
//
// A change the link makes itself is not sent on again, so there is no feedback loop. Members
// are not owned: any of them may be destroyed before the link or in the middle of a gesture, and
// the link then forgets it. A member that cannot take the values (its Zoom makes the axes
// overflow) keeps them stored and reports the fault when it next draws.

#include "WidgetExport.h"

#include "Followers.h"

#include <vector>

namespace varnel {

class TVarnel;
class VarnelWidget;

class VARNEL_WIDGET_EXPORT ViewLink {
public:
    enum Parameter { Longitude = 1, Latitude = 2, Size = 4, All = Longitude | Latitude | Size };
    explicit ViewLink(int parameters = All) : parameters_(parameters) {}
    ViewLink(const ViewLink&) = delete;
    ViewLink& operator=(const ViewLink&) = delete;

    // The new member takes the view of the link's first member, if there is one.
    void Add(TVarnel& control);
    void Add(VarnelWidget& widget);
    void Remove(TVarnel& control);
    // Members still alive.
    int Count() const;

private:
    struct Member {
        TVarnel* control;
        TFollowers::TSubscription follow;  // inactive once the control is gone
    };
    void Follow(TVarnel& source);
    void Forget();

    std::vector<Member> members_;
    int parameters_;
    bool propagating_ = false;
};

}  // namespace varnel
