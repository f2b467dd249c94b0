/*
 * Declares the texts of downloading and link checking as named resource strings, each given to
 * VELMO_RS with a name and its default English text. The download worker and the link checks read
 * them directly through Text() or pass them to FormatRs, which fills their printf-style %s and %d
 * placeholders in order. When a text is changed, it must keep the same placeholders, in the same
 * order, as the values its callers supply.
 */
#pragma once
// Resource strings of the download queue, the download workers and the link checks.

#include "app/resource_string.h"
#include "app/settings_strings.h"
#include "app/tool_strings.h"
#include "catalogue/catalogue_view_strings.h"

namespace velmo {

VELMO_RS(rsconnectionabsent, "Connection absent or limited!");
VELMO_RS(rsalreadyindl, "Already in download list!");
// One %s; the \r\n pairs split the text into lines, and the doubled pair leaves an empty line
// between the paragraphs.
VELMO_RS(rsaccesspage,
         "Download link missing. Do you want to access the %s page?\r\n\r\nAttention please!\r\nMissing link isn't an "
         "error becouse some ISO aren't directly downloadable!");
VELMO_RS(rswaitmoment, "Wait a moment...");
VELMO_RS(rslinknotfound, "%s not found");
VELMO_RS(rsunknownsizedl, "Unknown Size");
// Two %s, filled in the order the caller gives them.
VELMO_RS(rswanttodownload, "Do you want to download %s (%s)?");
VELMO_RS(rsrememberstart,
         "Remember that you have to start the download pressing the relative button at the top left or going in the "
         "dedicated section.");
VELMO_RS(rssamesize, "The file you are going to download has the same size of the current file. Continue?");
VELMO_RS(rsdownloadcaption, "Download");
VELMO_RS(rsaddtodl, "%s add to download list");
VELMO_RS(rsaddtodlbox, "Add to download list");
VELMO_RS(rsremovedlq, "Do you want remove %s from download list?");
VELMO_RS(rsremovecaption, "Remove %s");
VELMO_RS(rsremoveddl, "Removed %s from download list");
VELMO_RS(rsremovehint, "Remove %s from download list");
VELMO_RS(rsstopdownload, "Stop download of %s");
VELMO_RS(rssavedllist, "Save download list");
VELMO_RS(rsloaddllist, "Load Selected Images");
// The leading blank is part of the text; CatalogueLinkCheck passes it to OnStateReady when a
// catalogue check ends.
VELMO_RS(rsdlready, " Ready");
VELMO_RS(rsdlstart, "START");
VELMO_RS(rsdlpause, "PAUSE");
// The worker.
VELMO_RS(rsstartdownloadof, "Start download of %s...");
VELMO_RS(rsdlerror, "Download of %s terminate with error!");
VELMO_RS(rsnotdownloaded, "%s not downloaded");
// FinishDownload fills this with the file name first and the catalogue entry's name second,
// matching "%s of %s".
VELMO_RS(rsdlcorrectly, "%s of %s downloaded correctly! Adding file to software...");
VELMO_RS(rsfilecorrupted, "File %s corrupted");
VELMO_RS(rsrestartdl, "File %s corrupted. Restart the download?");
// Filled with the final file name, then the entry name.
VELMO_RS(rsaddedto, "%s added to %s!");
VELMO_RS(rsbadcertificate, "The certificate of %s could not be verified: the download was refused");
// FinishDownload shows this on the report line just before the corrupted-file question.
VELMO_RS(rshashmismatch, "The SHA-256 of %s does not match the catalogue: the file was refused");
// Why a transfer failed (wget's exit status and output).
VELMO_RS(rsnetdns, "the name %s could not be resolved (DNS)");
VELMO_RS(rsnetrefused, "connection refused by %s");
VELMO_RS(rsnettimeout, "%s did not answer (timeout)");
// Two %s: the address, then a further detail of the failure.
VELMO_RS(rsnetunreachable, "%s cannot be reached: %s");
VELMO_RS(rsnetbroken, "the connection to %s broke: %s");
VELMO_RS(rsnettls, "the TLS connection to %s failed");
VELMO_RS(rsnethttp, "the server answered HTTP %s");
VELMO_RS(rsnetproxydns, "the proxy name %s could not be resolved (DNS)");
VELMO_RS(rsnetproxyrefused, "connection refused by the proxy %s");
VELMO_RS(rsnetproxytimeout, "the proxy %s did not answer (timeout)");
VELMO_RS(rsnetproxyunreachable, "the proxy %s cannot be reached: %s");
VELMO_RS(rsnetproxyhttp, "the proxy %s answered HTTP %s");
// Unlike its neighbours, the exit code goes in as %d, an integer, not as text.
VELMO_RS(rsnetlogin, "the login was refused (wget exit code %d)");
VELMO_RS(rsnetexit, "wget ended with exit code %d");
VELMO_RS(rsdeloldimage, "old images deleted");
VELMO_RS(rsnooldimage, "no old images founded");
// The link checks.
VELMO_RS(rslinkspaces, "This link contain spaces");
VELMO_RS(rsfileoffline, "The file of %s is off-line");
VELMO_RS(rsfileonline, "The file of %s is on-line");
// Mixes %s and %d, so its second value must be an integer.
VELMO_RS(rsverifyended, "Verify is ended: %s size is %d");
// Names the report file that CatalogueLinkCheck rewrites in the program folder on each run.
VELMO_RS(rscheckstatuslink, "Check status of link in verifica_link.txt");
VELMO_RS(rschecklistof, "Check list of %s");
VELMO_RS(rsverifylink, "Verify link");
VELMO_RS(rsstopverify, "Stop verify link");
VELMO_RS(rsstopverifyq, "Do you want stop to verify the links?");
// Shown on the type label only when a catalogue check ends without being stopped.
VELMO_RS(rsverifyfinish, "Finish");
VELMO_RS(rsverifyexit, "Exit");
// Heads both the report file and the report lines of each catalogue check.
VELMO_RS(rsreportbroken,
         "Please send a report of the broken links below to support@velmo.example by e-mail, thank you.");
VELMO_RS(rsdownloadscancelled, "Cancelled: the downloads were stopped; their partial files stay for the next start");
VELMO_RS(rscanceldownloadsq, "Downloads are running. Cancel them? Their partial files stay for the next start.");

}  // namespace velmo
