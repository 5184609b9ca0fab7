/*
 * Turns a request into a FieldPlan by looking its verb up in the device's RegisterMap. A read verb
 * becomes one read operation, plus where its bytes land in the client's value table and how they
 * are laid out. A write verb becomes one write operation whose values come from the request's own
 * bytes. Any other verb, or a write whose fields are missing or not bytes, gives no plan and a
 * reason in refusal.
 */
#include "server/field/FieldRequests.h"

#include "server/devices/DeviceModel.h"
#include "server/field/RegisterMap.h"
#include "server/net/Request.h"

namespace korvel::server::FieldRequests
{

std::optional<FieldPlan> plan(const Request &request, const DeviceModel &device, const RegisterMap &map,
                              QString *refusal)
{
    // Where each read lands in the client's value table, and how its bytes are told apart.
    struct ReadForm {
        const char16_t *verb;
        FieldPlan::Reply reply;
        int firstSlot;
    };
    static const ReadForm forms[] = {
        {u"enertum", FieldPlan::Reply::Slots, 0},       {u"cosfi", FieldPlan::Reply::Slots, 15},
        {u"enerharcanan", FieldPlan::Reply::Slots, 36}, {u"kondasatordurum", FieldPlan::Reply::Slots, 52},
        {u"sabitiste", FieldPlan::Reply::Slots, 100},   {u"harmonikbir", FieldPlan::Reply::Samples, 0},
        {u"harmonikiki", FieldPlan::Reply::Samples, 0}, {u"harmonikuc", FieldPlan::Reply::Samples, 0},
    };
    const QString &verb = request.verb;
    FieldPlan planned;
    // "values" is never read on request, even when the map has it; it then falls to the write
    // lookup and, having no write entry, is refused.
    const auto read = verb != u"values" ? map.read(verb) : std::nullopt;
    const auto write = map.write(verb);
    if (read) {
        // Verbs are unique in the table, so at most one form matches; a read verb without a form
        // keeps Reply::None and slot 0.
        for (const ReadForm &form : forms) {
            if (verb == QStringView(form.verb)) {
                planned.reply = form.reply;
                planned.firstSlot = form.firstSlot;
            }
        }
        // A relay answers enertum with its clock block, so the Slots form chosen above is replaced
        // here.
        if (device.isRelay() && verb == u"enertum")
            planned.reply = FieldPlan::Reply::RelayClock;
        planned.operations.push_back({RegisterOperation::Kind::Read, read->start, read->count, {}});
    } else if (write) {
        QList<quint16> values;
        // These take one raw byte as the register value: byte 1 writes 1. A negative rawByte means
        // the byte is absent.
        if (verb == u"roleaktif" || verb == u"rolektifg") {
            const int byte = request.rawByte(1);
            if (byte < 0) {
                *refusal = QStringLiteral("\"%1\" without its relay byte").arg(verb);
                return std::nullopt;
            }
            values = {quint16(byte)};
        } else {
            const auto bytes = request.fourBytes();
            if (!bytes) {
                *refusal = QStringLiteral("\"%1\" with fields that are not bytes").arg(verb);
                return std::nullopt;
            }
            const auto &b = *bytes;
            // Four bytes become two words, most significant byte first: 0x12 0x34 0x56 0x78 gives
            // 0x1234 and 0x5678.
            values = {quint16(b[0] << 8 | b[1]), quint16(b[2] << 8 | b[3])};
        }
        // Function 6 means WriteEach; any other function in the map means WriteAll. The count
        // stays 0 because nothing is read.
        planned.operations.push_back(
            {write->function == 6 ? RegisterOperation::Kind::WriteEach : RegisterOperation::Kind::WriteAll,
             write->start, 0, values});
    } else {
        *refusal = QStringLiteral("\"%1\" is not in the register map of %2 (device %3)")
                       .arg(verb, device.entry().type, device.entry().serial);
        return std::nullopt;
    }
    return planned;
}

} // namespace korvel::server::FieldRequests
