#include "framework/IProducer.h"

namespace Ovrin {

IProducer::~IProducer() = default;

IsValueSpecifiedEnum IProducer::QueryFile(UTF16String&) const { return kValueNotSpecified; }

void IProducer::Unload(const UTF8String&) {}

UTF8String IProducer::SerializedJournalString() const { return UTF8String(); }

// Without a journal of its own there is nothing to take from one.
IsValueSpecifiedEnum IProducer::ParseSerializedJournalString(const UTF8String&) { return kValueNotSpecified; }

}  // namespace Ovrin
