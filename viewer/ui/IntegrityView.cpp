/*
 * Shows how the open report compares with its folder's ledger, checks the whole folder on request,
 * and signs the compliance PDF saved last. The label is created once on the chart page and
 * afterwards found by its object name, so placing and filling it need no stored pointer. Signing
 * depends on an earlier save: the PDF's path travels in a property of the window, and without it
 * the user is told to save first.
 */
#include "viewer/ui/IntegrityView.h"

#include "core/Dialogs.h"
#include "core/Unit_Dev.h"
#include "core/WriteRecord.h"
#include "ledger/Signature.h"
#include "ledger/Verify.h"
#include "viewer/ViewerTexts.h"
#include "viewer/ui/FileMenu.h"
#include "viewer/ui/Unit1.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

QLabel *integrityLabel(TForm1 *form)
{
    // Gives null until AddIntegrityControls has run, which is why both users of the label test it.
    return form->findChild<QLabel *>(QStringLiteral("LB_Integrity"));
}

} // namespace

void AddIntegrityControls(TForm1 *form)
{
    // The label is made before the menu is tested, so a form without a File menu still shows the
    // report's state.
    auto *label = new QLabel(form->TabChart);
    label->setObjectName(QStringLiteral("LB_Integrity"));
    label->setAlignment(Qt::AlignCenter);
    QMenu *file = form->File1;
    if (!file) return;
    QAction *check
        = AddFileMenuItem(file, ViewerTexts::MenuCheckLedger, QStringLiteral("CheckLedger1"), form);
    QObject::connect(check, &QAction::triggered, form, [form] { CheckLedger1Click(form); });
    QAction *sign
        = AddFileMenuItem(file, ViewerTexts::MenuSignReport, QStringLiteral("SignReport1"), form);
    QObject::connect(sign, &QAction::triggered, form, [form] { SignReport1Click(form); });
}

void PlaceIntegrityLabel(TForm1 *form)
{
    QLabel *label = integrityLabel(form);
    if (!label) return;
    const QRect back = form->Btn_Back->geometry();
    const QRect online = form->BtnShowOnline->geometry();
    // Taking the smaller right edge and the larger left edge finds the gap whichever button lies
    // on the left. With the month button at 10..99 and the online button starting at 385, the
    // label runs from 107 to 377, 270 wide.
    const int left = std::min(back.right(), online.right()) + 8;
    const int right = std::max(back.left(), online.left()) - 8;
    // When the buttons meet or overlap the width becomes 0 instead of negative.
    label->setGeometry(left, back.top(), std::max(0, right - left), back.height());
    label->raise();
}

void ShowReportIntegrity(TForm1 *form, const QString &path)
{
    QLabel *label = integrityLabel(form);
    if (!label) return;
    const FileIntegrity f = IntegrityOfFile(path);
    QString text;
    bool bad = false;
    // A file that has neither a last record nor the state Unrecorded leaves the text empty, which
    // also clears what an earlier report showed.
    if (f.lastRecord || f.check.state == FileState::Unrecorded) {
        switch (f.check.state) {
        case FileState::Ok:
        // A report still being filled counts as verified, like a finished one.
        case FileState::Unfinished:
            text = ViewerTexts::ReportVerified;
            break;
        case FileState::Changed:
            text = ViewerTexts::ReportChangedSince.arg(f.check.shamsi);
            bad = true;
            break;
        case FileState::Missing:
        case FileState::Unrecorded:
            text = ViewerTexts::ReportNotInLedger;
            bad = true;
            break;
        }
    }
    label->setText(text);
    label->setStyleSheet(bad ? QStringLiteral("color: #c00000; font-weight: bold")
                             : QStringLiteral("color: #006400"));
}

bool SignReport1Click(TForm1 *form)
{
    // A property that was never set reads as an empty string, the same as no saved PDF.
    const QString pdf = form->property(LastCompliancePdf).toString();
    if (pdf.isEmpty()) {
        dialogs().showMessage(ViewerTexts::MsgSaveReportFirst);
        return false;
    }
    QString user = LoginName(), meaning = QStringLiteral("reviewed"), pass;
    // The questions stop at the first one cancelled, and nothing is signed. Name and meaning come
    // with a proposal; the passphrase starts empty.
    if (!dialogs().inputQuery(ViewerTexts::MenuSignReport, ViewerTexts::AskSignerName, user)
        || !dialogs().inputQuery(ViewerTexts::MenuSignReport, ViewerTexts::AskMeaning, meaning)
        || !dialogs().inputSecret(ViewerTexts::MenuSignReport, ViewerTexts::AskPassphrase, pass))
        return false;
    // The typed text is overwritten once its UTF-8 bytes exist, and those bytes right after
    // signing, before a result message holds up the method.
    QByteArray secret = pass.toUtf8();
    pass.fill(u'\0');
    QString error;
    const SignOutcome o
        = SignPdf(form->state().ProgSet.RootDir, pdf, user, meaning, secret, &error);
    secret.fill('\0');
    switch (o) {
    case SignOutcome::Signed:
        dialogs().showMessage(ViewerTexts::MsgSigned.arg(pdf + QStringLiteral(".sig")));
        return true;
    case SignOutcome::WrongPassphrase:
        dialogs().showMessage(ViewerTexts::MsgWrongPassphrase);
        return false;
    case SignOutcome::NoSuchUser:
        dialogs().showMessage(ViewerTexts::MsgNoSuchSigner.arg(user));
        return false;
    // Leaves the switch for the shared message below, the one that shows the error text from
    // SignPdf.
    case SignOutcome::Failed:
        break;
    }
    dialogs().showMessage(ViewerTexts::MsgSignFailed.arg(error));
    return false;
}

void CheckLedger1Click(TForm1 *form)
{
    const VerifyResult r = VerifyFolder(form->state().ProgSet.RootDir);
    const QString head = r.findings() == 0 ? ViewerTexts::LedgerAllGood
                                           : ViewerTexts::LedgerFindings.arg(r.findings());
    dialogs().showMessage(head + u'\n' + VerifyText(r));
}
