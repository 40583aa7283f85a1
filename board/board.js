// The board page's one script, served as /board.js. Without it the dates
// stay in UTC, as the page says, and a file is chosen with the form's own
// field only.
"use strict";

// The dates of the page in the reader's own time zone.
for (const t of document.querySelectorAll("time[datetime]")) {
  const d = new Date(t.getAttribute("datetime"));
  if (!isNaN(d.getTime())) {
    t.textContent = d.toLocaleString(undefined, {dateStyle: "medium", timeStyle: "short"});
  }
}

// A replay file dropped anywhere on the page goes into the form's file field.
const replayField = document.querySelector("input[type=file][name=replay]");
if (replayField) {
  document.getElementById("drop").hidden = false;
  addEventListener("dragover", (e) => e.preventDefault());
  addEventListener("drop", (e) => {
    e.preventDefault();
    const files = e.dataTransfer?.files;
    if (files?.length === 1) {
      replayField.files = files;
      document.querySelector("input[name=name]").focus();
    }
  });
}
