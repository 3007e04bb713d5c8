/*
 * Keeps owner and owned list in step, so that whichever component dies first leaves no dangling
 * pointer.
 */
#include "Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_)
        owner_->owned_.push_back(this);
}

TComponent::~TComponent()
{
    while (!owned_.empty())
        delete owned_.back();  // its destructor removes it from owned_
    if (owner_)
        std::erase(owner_->owned_, this);
}
