#pragma once

#include "server/field/FieldPlan.h"

#include <QString>

#include <optional>

namespace korvel::server
{

class DeviceModel;
class RegisterMap;
struct Request;

// A request to a field device through its register map: the register operations it comes to, and
// how the bytes read become the reply the client decodes.
namespace FieldRequests
{
// Nothing, with the reason in refusal, when the map has no registers for the request or its fields
// are not what the registers take.
std::optional<FieldPlan> plan(const Request &request, const DeviceModel &device, const RegisterMap &map,
                              QString *refusal);
} // namespace FieldRequests

} // namespace korvel::server
