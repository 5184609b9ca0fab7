/*
 * Creates the Harmonics object owned by parts.owner and registers one DataReplies reader per phase
 * under that phase's pending kind. It then wires the object's controls.
 */
#include "control/HarmonicsInstall.h"

#include "control/Harmonics.h"
#include "core/ClientParts.h"
#include "directory/DeviceSelection.h"
#include "values/DataReplies.h"

namespace korvel::control
{

void installHarmonics(ClientParts &parts)
{
    auto *harmonics = new Harmonics(parts.screen, parts.state, parts.connection, &parts.owner);
    for (int phase = 0; phase < Harmonics::phaseCount; ++phase)
        parts.dataReplies->addReader(Harmonics::pendingKind(phase), DataKind::Harmonics,
                                     [harmonics, phase](ReplyText &t) { harmonics->handleReply(phase, t); });
    harmonics->connectControls();
    // Without a DeviceSelection, forget is never connected, and the stored spectra stay until
    // replaced.
    if (parts.selection)
        QObject::connect(parts.selection, &DeviceSelection::cleared, harmonics, &Harmonics::forget);
}

} // namespace korvel::control
