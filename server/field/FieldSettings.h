#pragma once

namespace korvel::server
{

// Timeouts and queues of the field devices.
struct FieldSettings {
    int timeoutMs = 1000;
    int retries = 2;
    int probeSeconds = 30;
    int queuePerDevice = 16;
};

} // namespace korvel::server
