// The company registry operations of this window (the company switcher and the
// shell call these). Each reads the registry afresh, applies itself and writes
// it back, so windows do not undo one another's changes.
import { companyFilesOf, companyStore } from "./companyStore";
import type { CompanyEntry, CompanyRegistry, CompanyWindowMode } from "./storeTypes";

const files = () => companyFilesOf(companyStore);

export const currentCompanyId = (): string => files().currentCompanyId();
export const setCurrentCompanyId = (id: string): void => files().setCurrentCompanyId(id);
export const companyFolderPath = (id?: string): string => files().companyFolderPath(id);
export const companyDataPath = (id?: string): string => files().companyDataPath(id);
export const loadRegistry = (): Promise<CompanyRegistry> => files().loadRegistry();
export const createCompany = (name: string): Promise<CompanyEntry> => files().createCompany(name);
export const renameCompany = (id: string, name: string): Promise<void> => files().renameCompany(id, name);
/** Never removes the last company, nor a folder of an id the registry does not list. */
export const deleteCompany = (id: string): Promise<CompanyRegistry> => files().deleteCompany(id);
export const setActiveCompany = (id: string): Promise<void> => files().setActiveCompany(id);
export const setWindowMode = (mode: CompanyWindowMode, keepRunning?: boolean | null): Promise<CompanyRegistry> =>
  files().setWindowMode(mode, keepRunning);
/** Writes a pending save at once (before the window closes); resolves when written. */
export const flushPendingSave = (): Promise<void> => files().flush();
