// Texts the agent writes where others read them (activity lines, approval
// requests, error notices) never carry the owner's keys or service-credential
// values: a command line or a tool's output may well hold one.
import type { CompanyData } from "../store/model";
import { maskSecrets, secretValuesOf } from "../store/secretMask";

export function redact(data: CompanyData, text: string): string {
  return maskSecrets(text, secretValuesOf(data));
}
