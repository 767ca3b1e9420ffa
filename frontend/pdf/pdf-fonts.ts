// The four Courier Prime faces, the same files the page's style sheet uses.
import boldUrl from "@expo-google-fonts/courier-prime/700Bold/CourierPrime_700Bold.ttf";
import boldItalicUrl from "@expo-google-fonts/courier-prime/700Bold_Italic/CourierPrime_700Bold_Italic.ttf";
import regularUrl from "@expo-google-fonts/courier-prime/400Regular/CourierPrime_400Regular.ttf";
import italicUrl from "@expo-google-fonts/courier-prime/400Regular_Italic/CourierPrime_400Regular_Italic.ttf";

export interface CourierPrimeFaces {
  normal: Uint8Array;
  bold: Uint8Array;
  italics: Uint8Array;
  bolditalics: Uint8Array;
}

/** Asset paths of the faces inside the package, for readers outside the page. */
export const COURIER_PRIME_FILES: Readonly<Record<keyof CourierPrimeFaces, string>> = {
  normal: "400Regular/CourierPrime_400Regular.ttf",
  bold: "700Bold/CourierPrime_700Bold.ttf",
  italics: "400Regular_Italic/CourierPrime_400Regular_Italic.ttf",
  bolditalics: "700Bold_Italic/CourierPrime_700Bold_Italic.ttf",
};

async function fetchFace(url: string): Promise<Uint8Array> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`font ${url} could not be loaded: ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

let loaded: Promise<CourierPrimeFaces> | null = null;

/** The faces from the page's own assets, fetched once per run. */
export function loadCourierPrimeFaces(): Promise<CourierPrimeFaces> {
  if (loaded === null) {
    loaded = Promise.all([fetchFace(regularUrl), fetchFace(boldUrl), fetchFace(italicUrl), fetchFace(boldItalicUrl)]).then(
      ([normal, bold, italics, bolditalics]) => ({ normal, bold, italics, bolditalics }),
    );
    // A failed load may be retried by the next export.
    loaded.catch(() => {
      loaded = null;
    });
  }
  return loaded;
}
