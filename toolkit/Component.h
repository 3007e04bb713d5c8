#pragma once
// The roots of the class tree.
//
// TObject is what an event names as its sender. A TComponent may have an owner, another
// component that destroys it: owned components are destroyed with their owner, the newest
// first, and a component destroyed earlier leaves its owner's list by itself.

#include <functional>
#include <string>
#include <vector>

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// An event handler; called with the object that raised the event.
using TNotifyEvent = std::function<void(TObject* sender)>;

class TPersistent : public TObject {};

class TComponent : public TPersistent {
public:
    // The owner, if any, takes ownership: create owned components with new.
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string value) { name_ = std::move(value); }

    // True while the component is shown in a form designer rather than running.
    bool Designing() const { return designing_; }
    virtual void SetDesigning(bool value) { designing_ = value; }

private:
    TComponent* owner_;
    std::vector<TComponent*> owned_;
    std::string name_;
    bool designing_ = false;
};
