#include "Component.h"

#include <algorithm>
#include <iterator>

namespace varnel {

TObject::~TObject()
{
    for (TAliveGuard* guard = guards_; guard; guard = guard->next_)
        guard->object_ = nullptr;
}

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_)
        owner_->owned_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyOwned();
    if (owner_) {
        // Searched from the end: owned components mostly go newest first.
        std::vector<TComponent*>& siblings = owner_->owned_;
        if (const auto found = std::find(siblings.rbegin(), siblings.rend(), this); found != siblings.rend())
            siblings.erase(std::next(found).base());
    }
}

void TComponent::DestroyOwned()
{
    while (!owned_.empty())
        delete owned_.back();  // its destructor removes it from owned_
}

}  // namespace varnel
