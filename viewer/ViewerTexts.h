// The report viewer's own texts: captions, menu items, messages and chart
// labels, exactly as the user sees them (trailing spaces included).
#pragma once

#include "core/CoreTexts.h"

#include <QString>

#include <array>

namespace ViewerTexts {

// Window and pages
inline const QString FormCaption = QStringLiteral("سیستم  مانیتورینگ دماو رطوبت ");
inline const QString TabChartCaption = QStringLiteral("منحنی");
inline const QString TabTableCaption = QStringLiteral("جدول");
inline const QString TabDevicesCaption = QStringLiteral("دستگاه ها");
inline const QString TabChartPrefix = QStringLiteral(" منحنی : ");
inline const QString TabTablePrefix = QStringLiteral(" جدول : ");
inline const QString BtnBackCaption = QStringLiteral("ماه قبل ");
inline const QString BtnNextCaption = QStringLiteral("ماه بعد");
inline const QString BtnBackTableCaption = QStringLiteral("ماه قبل");
inline const QString BtnNextTableCaption = QStringLiteral("ماه بعد");

// Menus
inline const QString MenuFile = QStringLiteral("فایل");
inline const QString MenuOpen = QStringLiteral("باز کردن فایل ");
inline const QString MenuSavePicture = QStringLiteral("ذخیره به صورت عکس ");
inline const QString MenuSaveText = QStringLiteral("ذخیره به صورت متن ");
inline const QString MenuSaveTextHint
    = QStringLiteral("برای استفاده در نرم افزار های آماری مانند اکسل و ...");
inline const QString MenuPrint = QStringLiteral("چاپ");
inline const QString MenuExit = QStringLiteral("خروج");
inline const QString MenuOptions = QStringLiteral("تنظیمات نمایش ");
inline const QString MenuLastMonth = QStringLiteral("ماه قبل");
inline const QString MenuNextMonth = QStringLiteral("ماه بعد");
inline const QString MenuPeriod = QStringLiteral("دوره نمونه برداری");
inline const QString MenuAvg1Hour = QStringLiteral("یک ساعت ");
inline const QString MenuAvg3Hour = QStringLiteral("سه ساعت");
inline const QString MenuAvg6Hour = QStringLiteral("شش ساعت");
inline const QString MenuAvg12Hour = QStringLiteral("دوازده ساعت");
inline const QString MenuAvg1Day = QStringLiteral("یک روز");
inline const QString MenuShowMinMax = QStringLiteral("نمایش حد اقل و حد اکثر روزانه ");
inline const QString MenuShowMeanSD = QStringLiteral("نمایش  میانگین و انحراف معیار ");

// Messages
inline const QString MsgHeaderUnreadable = QStringLiteral("نتوانستم تنظیمات را از فایل بخوانم");
inline const QString MsgOneFileOnly = QStringLiteral(" please select just 1 file");

// Open dialog filter ("QVX report file (*.rep)|*.rep" in Qt's form)
inline const QString ReportFilter = QStringLiteral("QVX report file (*.rep)");
inline const QString PictureFilter = QStringLiteral("PNG (*.png);;SVG (*.svg);;PDF (*.pdf)");

// Chart series titles, by position 0..4
inline const QString SeriesLowLimit = QStringLiteral("حدپایین");
inline const QString SeriesDailyMax = QStringLiteral("حداکثر روزانه");
inline const QString SeriesSensor = QStringLiteral("گراف سنسور");
inline const QString SeriesDailyMin = QStringLiteral("حداقل روزانه");
inline const QString SeriesHighLimit = QStringLiteral("حد بالا");

// Left-axis captions
inline const QString AxisTemperature = QStringLiteral("دما برحسب سانتیگراد");
inline const QString AxisHumidity = QStringLiteral("رطوبت بر حسب درصد غلظت");
inline const QString AxisPressure = QStringLiteral("فشار بر حسب پاسکال");
inline const QString AxisVoltage = QStringLiteral("ولتاژ");
inline const QString AxisPpm = QStringLiteral("PPM");
inline const QString NameHintHumidity = QStringLiteral("رطوبت");

// The maker's web address, shown after the credit line under the chart.
inline const QString MakerWebAddress = QStringLiteral("https://halvard.example");
inline const QString BottomAxisCredit = QStringLiteral("طراحی ،توسط شرکت  Halvard");

// Title and foot
inline const QString SensorNameLine = QStringLiteral("Sensor Name : %1 ");
inline const QString DateLinePrefix = QStringLiteral("تاریخ : ");
inline const QString DateLineMiddle = QStringLiteral(" ماه سال  ");
inline const QString DateLineSignature = QStringLiteral("                 امضاء");

// Month names of the date line, month 1..12 at index 0..11: the items of the
// month-range dialog's month boxes.
using CoreTexts::MonthNames;

// Table
inline const QString TableCorner = QStringLiteral("Day\\Hour");
inline const QString TableMin = QStringLiteral(" Min");
inline const QString TableMax = QStringLiteral(" Max");

} // namespace ViewerTexts
