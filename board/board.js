// The board page's one script, served as /board.js. Without it the dates
// stay in UTC, as the page says, and a file is chosen with the form's own
// field only; a name's player key is typed each time.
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

// Each name's player key, kept in this browser (as the game's page keeps it):
// taken from the answer that showed it, given to the form for that name.
const keyOf = (name) => "kolo board key " + name.normalize("NFC").trim();
const shownKey = document.getElementById("player-key");
try {
  if (shownKey && shownKey.dataset.name) {
    localStorage.setItem(keyOf(shownKey.dataset.name), shownKey.textContent);
  }
  const keyField = document.querySelector("input[name=key]");
  const nameField = keyField && keyField.form.querySelector("input[name=name]");
  if (nameField) {
    const fill = () => {
      keyField.value = localStorage.getItem(keyOf(nameField.value)) || "";
    };
    nameField.addEventListener("change", fill);
    fill();
    keyField.form.addEventListener("submit", () => {
      if (keyField.value.trim()) {
        localStorage.setItem(keyOf(nameField.value), keyField.value.trim());
      }
    });
  }
} catch (e) {
  // No storage: the key is typed each time.
}
