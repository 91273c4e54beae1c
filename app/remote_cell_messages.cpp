// Remote cell messages: other programs of the user (tabsend) put texts into cells of the window
// through the message receiver, which answers on the window's thread like any window message.
#include "app/mainform.h"
#include "formula/advspreadgrid.h"
#include "platform/grid_limits.h"
#include "platform/messages/cell_message.h"
#include "platform/messages/message_receiver.h"
#include "platform/messages/window_messages.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"

namespace tabulon {

using messages::CellMessageReply;

void TForm1::StartRemoteCellMessages() {
    ActivateMessage = messages::RegisterWindowMessage(messages::kActivateMessageName);
    CopyDataTag = messages::RegisterWindowMessage(messages::kCopyDataMessageName);
    messages::MessageReceiver::Handlers handlers;
    handlers.title = [this] { return windowTitle().toStdString(); };
    handlers.copyData = [this](std::uint64_t data, std::string_view block) { return WMCopyData(data, block); };
    handlers.activate = [this] { ActivateFromOutside(); };
    std::string error;
    const std::string folder = messages::MessageFolder(&error);
    auto* receiver = new messages::MessageReceiver(folder, std::move(handlers), this);
    receiver->setObjectName(QStringLiteral("remotecellmessages"));
    // The window works on without it; only other programs cannot reach it.
    if (!receiver->Listening()) qWarning("tabulon: no remote cell messages: %s", receiver->Error().c_str());
}

qint64 TForm1::WMCopyData(quint64 dwData, std::string_view block) {
    auto reply = [](CellMessageReply code) { return qint64(code); };
    if (dwData != CopyDataTag) return reply(CellMessageReply::Done);
    // Between the sheets of a closed document and those of a file being read there is no cell to
    // write, and a sheet being saved must not change under its writer.
    if (LoadingInProgress || SavingInProgress) return reply(CellMessageReply::NotNow);
    if (!advgridWorkbook1 || advgridWorkbook1->SheetCount() == 0) return reply(CellMessageReply::NoSheet);
    const std::optional<messages::CellMessage> message = messages::ReadCellMessage(block);
    if (!message) return reply(CellMessageReply::BadBlock);

    GridView* view = CurrentView();
    const QString sheetName =
        QString::fromLocal8Bit(message->sheetName.data(), qsizetype(message->sheetName.size())).toUpper();
    if (!sheetName.isEmpty()) {
        // The last sheet of that name wins; with none the active sheet takes the text.
        for (int i = 0; i < advgridWorkbook1->SheetCount(); ++i) {
            if (advgridWorkbook1->Grid(i)->SheetName().toUpper() == sheetName) view = advgridWorkbook1->View(i);
        }
    }
    const int col = message->col;
    const int row = message->row;
    if (col <= 0 || row <= 0) return reply(CellMessageReply::Done);
    if (col > kMaxColumnIndex || row > kMaxRowIndex) return reply(CellMessageReply::OutsideSheet);
    TAdvSpreadGrid& grid = view->grid();
    const CellProperties* props = grid.CellProps(col, row);
    if (props && props->ReadOnly) return reply(CellMessageReply::ReadOnly);

    if (col >= grid.ColCount() || row >= grid.RowCount()) {
        if (col >= grid.ColCount()) grid.SetColCount(col + 1);
        if (row >= grid.RowCount()) grid.SetRowCount(row + 1);
        view->GridSizeChanged();
    }
    // Kept by the cell-level history, so that Undo takes it back like a typed edit.
    WriteCellWithUndo(view, col, row, QString::fromUtf16(message->text.data(), qsizetype(message->text.size())));
    MarkModified();
    if (grid.AutoRecalc) {
        ResetSheetFollowing();
        grid.Recalc();
    }
    view->Invalidate();
    return reply(CellMessageReply::Done);
}

}  // namespace tabulon
