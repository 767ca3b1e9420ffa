// PDFKit, in a chunk of its own that loads with the first export.
export { default } from "pdfkit";
