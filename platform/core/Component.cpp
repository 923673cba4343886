/*
 * Keeps the ownership tree and the links between components. An owner holds what it owns in
 * components_ and deletes it last-first. FreeNotification links are kept on both sides, so either
 * end can drop the other when it goes. Each insert or removal is told to every remaining sibling
 * and then to the owner.
 */
#include "platform/core/Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner)
{
    if (owner != nullptr)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Set first, so Notification handlers run during the teardown can see it.
    state_ |= csDestroying;
    // Those that asked to be told forget us before we go.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        auto& back = other->freeNotifies_;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        other->Notification(this, TOperation::opRemove);
    }
    DestroyComponents();
    if (owner_ != nullptr)
        owner_->RemoveComponent(this);
}

void TComponent::DestroyComponents()
{
    while (!components_.empty()) {
        // Take it out of the list first, so that its destructor finds nothing to remove.
        TComponent* last = components_.back().release();
        components_.pop_back();
        last->owner_ = nullptr;
        for (auto& sibling : components_)
            sibling->Notification(last, TOperation::opRemove);
        // The siblings still in the list hear of the removal first, then the owner.
        Notification(last, TOperation::opRemove);
        delete last;
    }
}

void TComponent::SetDesigning(bool designing)
{
    state_ = designing ? (state_ | csDesigning) : (state_ & ~csDesigning);
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    if (operation == TOperation::opRemove)
        RemoveFreeNotification(component);
}

void TComponent::FreeNotification(TComponent* component)
{
    // Null and self are ignored; the link is added on both sides and never twice.
    if (component == nullptr || component == this)
        return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) ==
        component->freeNotifies_.end())
        component->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component), freeNotifies_.end());
}

// The unique_ptr takes ownership; the newcomer is not told of its own insert, but its siblings and
// the owner are.
void TComponent::InsertComponent(TComponent* component)
{
    component->owner_ = this;
    components_.emplace_back(component);
    for (auto& c : components_)
        if (c.get() != component)
            c->Notification(component, TOperation::opInsert);
    Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    auto it = std::find_if(components_.begin(), components_.end(),
                           [component](const auto& p) { return p.get() == component; });
    // A component not in the list is ignored.
    if (it == components_.end())
        return;
    // Released before erase so it is not deleted here; the destructor that calls this is already
    // destroying it.
    it->release();
    components_.erase(it);
    component->owner_ = nullptr;
    for (auto& c : components_)
        c->Notification(component, TOperation::opRemove);
    Notification(component, TOperation::opRemove);
}
