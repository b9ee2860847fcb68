// Every text the installer shows or writes, in one place, so the tests can
// name the same constant the window shows. Persian texts are kept exactly,
// trailing spaces included.
#pragma once

#include <QString>

namespace InstallerTexts {

// The caption starts with this text; the maker's name and telephone follow.
inline const QString CaptionPrefix = QStringLiteral("Setup  ver 3.0  ");
inline const QString InstallButton = QStringLiteral("Install");
// The hint of the Install button (a tool tip). The Windows build said "on
// Windows 7"; here it says "on Linux".
inline const QString InstallHint = QStringLiteral("در لینوکس ");
inline const QString HelpButton = QStringLiteral("راهنمای نصب در لینوکس");
inline const QString HelpCaption = QStringLiteral("Form help for Linux");

inline const QString Installed = QStringLiteral("برنامه با موفقیت نصب شد ");

// The sub-folder made in the chosen folder, and shown in Edit_dir.
inline const QString InstallSubFolder = QStringLiteral("QVX202");

// Shown when the installation folder can't be made (%1: the folder).
inline const QString CannotMakeFolder = QStringLiteral("پوشه نصب ساخته نشد:\n%1");
// Shown before anything is copied when the start-up folder holds no main
// program (%1: the folder): the Installer was not started from a program folder.
inline const QString NotAProgramFolder
    = QStringLiteral("برنامه نصب باید از پوشه برنامه اجرا شود. فایل برنامه اصلی (QVX_202) در "
                     "این پوشه پیدا نشد و چیزی کپی نشد:\n%1");
// Shown after copying when neither name rule found the main program.
inline const QString NoMainProgram
    = QStringLiteral("فایل برنامه اصلی (QVX_202) در پوشه نصب پیدا نشد؛ میانبر و پیوند "
                     "فایل‌های "
                     "rep "
                     "ساخته نشد.");
// The serial-access check (%1: group, %2: user name).
inline const QString SerialGroupAdvice = QStringLiteral(
    "برای دسترسی برنامه به پورت سریال، کاربر %2 باید عضو گروه %1 باشد.\n"
    "این دستور را در ترمینال اجرا کنید و سپس یک بار از حساب کاربری خارج شوید و دوباره وارد "
    "شوید:\n\nsudo usermod -aG %1 %2");
// The association step failed (%1: what went wrong).
inline const QString AssociationFailed = QStringLiteral("ثبت نوع فایل rep انجام نشد:\n%1");

// The desktop entry and the MIME type.
inline const QString EntryName = QStringLiteral("QVX 202");
inline const QString EntryNameFa = QStringLiteral("کیو وی ایکس ۲۰۲");
inline const QString EntryGenericName = QStringLiteral("Data logger network manager");
inline const QString EntryGenericNameFa = QStringLiteral("مدیریت شبکه دیتالاگرها");
inline const QString EntryComment
    = QStringLiteral("Download, chart and watch the logs of environmental data loggers");
inline const QString EntryCommentFa
    = QStringLiteral("دریافت، نمودار و پایش گزارش‌های "
                     "دیتالاگرهای محیطی");
inline const QString MimeComment = QStringLiteral("QVX 202 logger report");
inline const QString MimeCommentFa = QStringLiteral("گزارش دیتالاگر QVX 202");

// The help picture: a title and the steps, drawn right to left. Commands sit
// in left-to-right isolates so that "./Installer" keeps its order.
inline const QString HelpTitle = QStringLiteral("راهنمای نصب برنامه در لینوکس");
// The formatter breaks these Persian lines differently on each run.
// clang-format off
inline const QString HelpSteps[] = {
    QStringLiteral("۱. پوشه‌ای را که برنامه و فایل‌های آن در آن است (مثلاً دیسک نصب) "
                   "در مدیر فایل باز کنید."),
    QStringLiteral("۲. روی Installer دوبار کلیک کنید، یا در ترمینال همان پوشه دستور "
                   "\u2066./Installer\u2069 را اجرا کنید."),
    QStringLiteral("۳. درایو و پوشه مقصد را انتخاب کنید؛ پوشه QVX202 در آن ساخته می‌شود. "
                   "نیازی به دسترسی مدیر (root) نیست."),
    QStringLiteral("۴. دکمه Install را بزنید. میانبر در منوی برنامه‌ها و روی میز کار ساخته "
                   "می‌شود و فایل‌های rep با برنامه باز می‌شوند."),
    QStringLiteral("۵. پورت‌های سریال در لینوکس متعلق به گروه dialout هستند. اگر کاربر شما "
                   "عضو این گروه نباشد، برنامه نمی‌تواند با دستگاه از راه پورت سریال صحبت کند."),
    QStringLiteral("۶. برای عضویت دستور \u2066sudo usermod -aG dialout $USER\u2069 را اجرا کنید. "
                   "عضویت تازه فقط پس از خروج از حساب کاربری و ورود دوباره اثر می‌کند."),
};
// clang-format on

} // namespace InstallerTexts
