/**
 * A save time as the library and the settings show it: "1/5/25 3:07 PM" in
 * local time, without leading zeros but for the minutes. Never throws: a text
 * that is not a date gives "???".
 */
export function formatShortDateTime(text: string): string {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return "???";
  const hours = date.getHours();
  const hour12 = hours % 12 === 0 ? 12 : hours % 12;
  const minutes = String(date.getMinutes()).padStart(2, "0");
  const year = String(date.getFullYear() % 100).padStart(2, "0");
  return `${date.getMonth() + 1}/${date.getDate()}/${year} ${hour12}:${minutes} ${hours < 12 ? "AM" : "PM"}`;
}
