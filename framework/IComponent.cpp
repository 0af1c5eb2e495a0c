/*
 * Supplies the neutral answers of a component, so a concrete one must define only what it wants to
 * report, besides its identifier and name.
 */
#include "framework/IComponent.h"

namespace Ovrin {

IComponent::~IComponent() = default;

std::uint64_t IComponent::ReservedQuery() const { return 0; }
IdSet IComponent::Styles() const { return IdSet(); }
bool IComponent::IsSingleUnderRoot_ex() const { return true; }
IdSet IComponent::ConfigSet() const { return IdSet(); }
UTF8String IComponent::DefaultConfigId() const { return UTF8String(); }

}  // namespace Ovrin
