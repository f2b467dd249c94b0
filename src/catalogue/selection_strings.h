/*
 * Resource strings for the selection and image assignment, each declared with VELMO_RS as a name
 * and its English default text. Texts with "%s" receive one argument through FormatRs, whose
 * callers also pass a fully built English fallback. rsconfirm and rspathiso serve as question
 * titles.
 */
#pragma once
// Resource strings of the selection and image assignment.

#include "app/resource_string.h"

namespace velmo {

VELMO_RS(rsisoni, "ISO NOT IMPORTED");
VELMO_RS(rsisona, "ISO NOT ASSIGNED");
VELMO_RS(rspleaseselectyouriso, "Please select or download your ISO");
VELMO_RS(rsmicrosoftsoftware, "Microsoft software aren't redistributable");
VELMO_RS(rsusepers, "Do you want add persistence file to %s?");
VELMO_RS(rsuseperst, "Use persistence");
// The "\r\n" pairs split the message into three lines.
VELMO_RS(rsmsgisoselected,
         "ISO %s selected,\r\nnow you can choose more ISOs or built your VELMO USB/ISO unit.\r\nThe operation will be "
         "carried out by pressing the relative button (USB or ISO icon) at the right of GUI");
VELMO_RS(rsisowinlimit, "Only one ISO of %s without Quillon");
VELMO_RS(rsopenfile, "Open file %s");
VELMO_RS(rsconfirma, "Are you sure you want to choose %s ?");
VELMO_RS(rsconfirm, "Confirmation choice");
VELMO_RS(rsnotanimage, "7-Zip cannot read %s as a disc or disk image. Are you sure you want to choose it?");
VELMO_RS(rsunknownsize, "Unknown Size");
VELMO_RS(rsincorrectff, "Incorrect file format: %s");
VELMO_RS(rsmodifyiso, "Do you want change ISO of %s ?");
VELMO_RS(rsaddiso, "Do you want add ISO of %s ?");
VELMO_RS(rspathiso, "Path ISO");
VELMO_RS(rssaveselected, "Save Selected Images");
VELMO_RS(rsloadselected, "Load Selected Images");

}  // namespace velmo
